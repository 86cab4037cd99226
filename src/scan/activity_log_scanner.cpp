#include "scan/activity_log_scanner.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <span>

namespace brelvik {

namespace {

constexpr std::string_view kBpsOn = "bps on";

// The doors whose names are longer than one character: only they are counted.
struct Countable {
  explicit Countable(const DoorTable& doors) {
    for (int k = 1; k <= kDoorCount; ++k) {
      if (doors.Door(k).name.size() > 1) bits[k / 64] |= std::uint64_t{1} << (k % 64);
    }
  }
  bool operator()(int k) const { return ((bits[k / 64] >> (k % 64)) & 1) != 0; }
  std::uint64_t bits[2] = {0, 0};
};

void Count(DoorSlot& slot) { slot.count = slot.count + 1.0f; }

// Every door text holds one '#', and no door text holds another: one look at each '#'
// of a line finds every door text in it.
void ExamineLine(std::string_view line, const Countable& countable, DoorTable& doors,
                 DateRange& dates) {
  if (IsConnectionLine(line)) {
    if (!dates.first_date_found) {
      dates.first = TakeRight(line, 8);
      dates.first_date_found = true;
    }
    dates.last = TakeRight(line, 8);
  }
  std::uint64_t seen[2] = {0, 0};  // a line counts a door once, however often it names it
  for (std::size_t hash = line.find('#'); hash < line.size(); hash = line.find('#', hash + 1)) {
    if (int k = DoorTextAt(line, hash)) seen[k / 64] |= std::uint64_t{1} << (k % 64);
  }
  for (int word = 0; word < 2; ++word) {
    for (std::uint64_t hits = seen[word] & countable.bits[word]; hits != 0; hits &= hits - 1) {
      Count(doors.Door(word * 64 + std::countr_zero(hits)));
    }
  }
}

// Where the CR stands that ends the line holding byte `at` of the run.
std::size_t LineEnd(const LineRun& run, std::size_t at) {
  std::size_t word = at / 64;
  std::uint64_t ends = run.ends[word] & (~std::uint64_t{0} << (at % 64));
  while (ends == 0) ends = run.ends[++word];
  return 64 * word + static_cast<std::size_t>(std::countr_zero(ends));
}

// The lowest bit set in a word known not to be 0, or any bit when it is 0 (without the
// branch that std::countr_zero would take for it).
std::size_t LowestBit(std::uint64_t word) {
  return static_cast<std::size_t>(std::countr_zero(word | std::uint64_t{1} << 63));
}

// The same for a line that most likely ends in this word or the next, without a
// branch on which.
std::size_t NearLineEnd(const LineRun& run, std::size_t at) {
  const std::size_t word = at / 64;
  const std::uint64_t here = run.ends[word] >> (at % 64);
  const std::uint64_t next = run.ends[word + 1];
  if ((here | next) == 0) return LineEnd(run, at);
  const std::size_t in_this = at + LowestBit(here);
  const std::size_t in_next = 64 * word + 64 + LowestBit(next);
  return here != 0 ? in_this : in_next;
}

// The bits of a map word that stand on even-numbered lines of the file: the lines
// examined while no first date is known. (No line ends on a byte the scan looks at.)
std::uint64_t OnEvenLines(const LineRun& run, const MapWord& word) {
  return run.first_line % 2 != 0 ? word.odd_lines : ~word.odd_lines;
}

bool BpsOnAt(const LineRun& run, std::size_t at) {
  return at + kBpsOn.size() <= run.bytes.size() &&
         std::memcmp(run.bytes.data() + at, kBpsOn.data(), kBpsOn.size()) == 0;
}

// Whether the line with "bps on" at `at` ends in two digits, and so is a connection line;
// if it is, its date (the last 8 bytes it kept) into `date`.
bool ConnectionDate(const LineRun& run, std::size_t at, std::string& date) {
  const char* bytes = run.bytes.data();
  const std::size_t end = NearLineEnd(run, at);
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  // Most lines end without a NUL: their last two bytes say at once. ("bps on" has six.)
  const char last = bytes[end - 1];
  const char before = bytes[end - 2];
  if (last != '\0' && before != '\0' && !(digit(last) && digit(before))) return false;
  char kept[8];
  int n = 0;
  for (std::size_t i = end; i > at && n < 8;) {
    if (bytes[--i] != '\0') kept[n++] = bytes[i];
  }
  if (n < 2 || !digit(kept[0]) || !digit(kept[1])) return false;
  assert(n == 8);  // "bps on" comes before the digits
  date.assign({kept[7], kept[6], kept[5], kept[4], kept[3], kept[2], kept[1], kept[0]});
  return true;
}

// The first connection line among the lines examined while no first date is known, the
// even-numbered ones: where its "bps on" stands, its date into `date`; or SIZE_MAX.
std::size_t FindFirstConnection(const LineRun& run, std::string& date) {
  for (const MapWord& word : std::span(run.pairs, run.pair_words)) {
    for (std::uint64_t pairs = word.bits & OnEvenLines(run, word); pairs != 0; pairs &= pairs - 1) {
      const std::size_t at = 64 * std::size_t{word.word} + static_cast<std::size_t>(std::countr_zero(pairs));
      if (BpsOnAt(run, at) && ConnectionDate(run, at, date)) return at;
    }
  }
  return SIZE_MAX;
}

// The last connection line with its "bps on" at byte `from` or later: its date into `date`.
void FindLastDate(const LineRun& run, std::size_t from, std::string& date) {
  for (std::size_t i = run.pair_words; i-- > 0;) {
    const MapWord& word = run.pairs[i];
    for (std::uint64_t pairs = word.bits; pairs != 0;) {
      const int bit = 63 - std::countl_zero(pairs);
      pairs &= ~(std::uint64_t{1} << bit);
      const std::size_t at = 64 * std::size_t{word.word} + static_cast<std::size_t>(bit);
      if (at < from) return;
      if (BpsOnAt(run, at) && ConnectionDate(run, at, date)) return;
    }
  }
}

// The last connection line of a run in which every line is examined, looking back from
// its end a line at a time: only a line that ends in two digits is searched for "bps on"
// (most logs have one every few lines). Its date into `date`.
void FindLastDateByLines(const LineRun& run, std::string& date) {
  const char* bytes = run.bytes.data();
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  std::size_t word = (run.bytes.size() + 63) / 64;
  std::uint64_t ends = 0;
  std::size_t end = SIZE_MAX;  // of the line being looked at
  while (true) {
    // The end of the line before: the next end bit down.
    while (ends == 0 && word > 0) ends = run.ends[--word];
    const std::size_t before = ends == 0 ? SIZE_MAX : 64 * word + 63 - static_cast<std::size_t>(std::countl_zero(ends));
    ends &= ~(std::uint64_t{1} << (before % 64));
    if (end != SIZE_MAX) {
      const std::size_t start = before == SIZE_MAX ? 0 : before + 1 + (bytes[before + 1] == '\n' ? 1 : 0);
      char last[2];
      int n = 0;
      for (std::size_t i = end; i > start && n < 2;) {
        if (bytes[--i] != '\0') last[n++] = bytes[i];
      }
      if (n == 2 && digit(last[0]) && digit(last[1])) {
        const std::size_t at = run.bytes.substr(start, end - start).find(kBpsOn);
        if (at != std::string_view::npos && ConnectionDate(run, start + at, date)) return;
      }
    }
    if (before == SIZE_MAX) return;
    end = before;
  }
}

// Door texts found in a run, door by door.
using Hits = std::array<std::uint32_t, kDoorCount + 1>;

// A count grows by 1.0f at a time and so stops at 2^24, the first whole number whose
// successor single precision cannot hold: adding n at once gives the same.
void Add(DoorSlot& slot, std::uint32_t n) {
  slot.count = static_cast<float>(std::min(static_cast<double>(slot.count) + n, 16777216.0));
}

template <std::size_t N>
constexpr std::uint64_t Word(const char (&text)[N]) {
  static_assert(N == 9);
  return std::bit_cast<std::uint64_t>(
      std::array<char, 8>{text[0], text[1], text[2], text[3], text[4], text[5], text[6], text[7]});
}

std::uint64_t WordAt(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// DoorTextAt for the '#' at `hash` in a run, where the bytes around may be read: the
// same test, with no bounds to check and no branch but the last. A door text cannot
// reach past its line, whose end (a CR) is in the run.
int DoorTextNear(const char* hash) {
  const unsigned first = static_cast<unsigned char>(hash[3]) - unsigned{'0'};
  const unsigned second = static_cast<unsigned char>(hash[4]) - unsigned{'0'};
  const unsigned two = second <= 9 ? 1 : 0;  // digits of the number
  const char* after = hash + 4 + two;
  const unsigned number = first + two * (9 * first + second);
  auto bit = [](bool b) { return static_cast<unsigned>(b); };  // & of all five, no branch
  const unsigned found = bit(WordAt(hash - 5) == Word("DOOR #: ")) & bit(first - 1 <= 8) &
                         bit(WordAt(after) == Word(" execute")) & bit(after[8] == 'd') &
                         bit(number <= kDoorCount);
  return found != 0 ? static_cast<int>(number) : 0;
}

// Counts the door texts of the run's examined lines into `hits`: the even-numbered ones
// before byte `every_from` and all from there on.
void FindDoors(const LineRun& run, std::size_t every_from, Hits& hits) {
  // The end of the line that last counted each door, plus one: a line counts a door once.
  std::size_t counted_line[kDoorCount + 1] = {};
  const char* bytes = run.bytes.data();
  for (const MapWord& word : std::span(run.marks, run.mark_words)) {
    std::uint64_t marks = word.bits;
    const std::size_t start = 64 * std::size_t{word.word};
    if (start < every_from) {
      // Before it, only the even-numbered lines are examined.
      std::uint64_t examined = OnEvenLines(run, word);
      if (every_from - start < 64) examined |= ~std::uint64_t{0} << (every_from - start);
      marks &= examined;
    }
    for (; marks != 0; marks &= marks - 1) {
      const std::size_t at = start + static_cast<std::size_t>(std::countr_zero(marks));
      const int k = DoorTextNear(bytes + at);
      if (k == 0) continue;
      const std::size_t end = NearLineEnd(run, at) + 1;
      if (counted_line[k] == end) continue;
      counted_line[k] = end;
      ++hits[static_cast<std::size_t>(k)];
    }
  }
}

void ExamineRun(const LineRun& run, const Countable& countable, DoorTable& doors, DateRange& dates) {
  std::size_t every_from = 0;  // from this byte on, every line is examined
  if (!dates.first_date_found) {
    every_from = SIZE_MAX;
    const std::size_t at = FindFirstConnection(run, dates.first);
    if (at != SIZE_MAX) {
      dates.first_date_found = true;
      dates.last = dates.first;
      every_from = LineEnd(run, at) + 1;
    }
  }
  Hits hits{};
  FindDoors(run, every_from, hits);
  for (int k = 1; k <= kDoorCount; ++k) {
    const std::uint32_t n = hits[static_cast<std::size_t>(k)];
    if (n != 0 && countable(k)) Add(doors.Door(k), n);
  }
  // Only the last connection line can set the last date: look from the end.
  if (every_from == 0) {
    FindLastDateByLines(run, dates.last);
  } else if (every_from != SIZE_MAX) {
    FindLastDate(run, every_from, dates.last);
  }
}

}  // namespace

void ActivityLogScanner(LineReader& log, DoorTable& doors, DateRange& dates) {
  const Countable countable(doors);
  // A door text's '#', and while lines are read in pairs the 'b' and 'n' of "bps on".
  log.Watch(dates.first_date_found ? Probes{'#'} : Probes{'#', 'b', 'n', 5});
  while (true) {
    const LineRun run = log.ReadLines();
    if (run.lines > 0) {
      const bool found = dates.first_date_found;
      ExamineRun(run, countable, doors, dates);
      if (dates.first_date_found != found) log.Watch(Probes{'#'});
      continue;
    }
    if (log.AtEnd()) break;
    // Until a first date is known the log is read in pairs of lines and only the second
    // of each pair is examined: lines 2, 4, 6 and so on. A log that ends on the first
    // line of a pair simply ends: that line is dropped like every other first line.
    const bool found = dates.first_date_found;
    const bool examined = found || (log.LineNumber() + 1) % 2 == 0;
    const std::string_view line = log.ReadLine();
    if (examined) ExamineLine(line, countable, doors, dates);
    // A log with Unix line ends is one line: it fails once read, as nothing in it counts.
    if (log.LineNumber() == 1 && log.UnixLineEndsSoFar() && log.AtEnd()) log.FailLineFeed(1);
    if (dates.first_date_found != found) log.Watch(Probes{'#'});
  }
}

}  // namespace brelvik
