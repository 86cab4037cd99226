#include "scan/activity_log_scanner.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>

#include "scan/line_runs.h"
#include "text/failure.h"
#include "text/words.h"

namespace brelvik {

namespace {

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

// A count grows by 1.0f at a time and so stops at 2^24, the first whole number whose
// successor single precision cannot hold: adding n at once gives the same.
void Add(DoorSlot& slot, std::uint32_t n) {
  slot.count = static_cast<float>(std::min(static_cast<double>(slot.count) + n, 16777216.0));
}

// The doors whose texts a line holds, a bit each. Every door text begins "DOOR #: ", and
// no door text holds another: one look at each of those finds every door text.
void DoorsIn(std::string_view line, std::uint64_t (&seen)[2]) {
  if (line.size() < kShortestDoorText) return;
  for (std::size_t at = line.find(kDoorLead); at != std::string_view::npos;
       at = line.find(kDoorLead, at + 1)) {
    if (int k = DoorTextAt(line, at + kDoorHash)) seen[k / 64] |= std::uint64_t{1} << (k % 64);
  }
}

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
  DoorsIn(line, seen);
  for (int word = 0; word < 2; ++word) {
    for (std::uint64_t hits = seen[word] & countable.bits[word]; hits != 0; hits &= hits - 1) {
      Add(doors.Door(word * 64 + std::countr_zero(hits)), 1);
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
      const std::size_t at =
          64 * std::size_t{word.word} + static_cast<std::size_t>(std::countr_zero(pairs));
      if (BpsOnAt(run, at) && ConnectionDate(run, at, date)) return at;
    }
  }
  return SIZE_MAX;
}

// The last connection line with its "bps on" at byte `from` or later, looked for back
// from the run's end: its date into `date`, and where its "bps on" stands; or SIZE_MAX.
std::size_t FindLastDate(const LineRun& run, std::size_t from, const ByteKernels& kernels,
                         std::string& date) {
  for (std::size_t before = run.bytes.size(); before > from;) {
    const std::size_t at = kernels.last_pair(run.bytes.data(), from, before);
    if (at == SIZE_MAX) break;
    if (BpsOnAt(run, at) && ConnectionDate(run, at, date)) return at;
    before = at;
  }
  return SIZE_MAX;
}

bool IsDirty(const LineRun& run, std::size_t end) {
  return ((run.dirty[end / 64] >> (end % 64)) & 1) != 0;
}

// Whether the byte before a dirty line's CR may end a connection line: a digit, or a
// NUL with the line's last kept byte before it.
bool MayEndADate(char c) {
  return static_cast<unsigned char>(c) - unsigned{'0'} <= 9 || c == '\0';
}

// The dirty lines of the run in order (those with NULs between ordinary bytes, which
// the raw bytes do not show as the line holds them) that `may_matter(end, hashed)` lets
// through, told by the CR that ends each and whether the line holds a '#': then
// `examine(end, number, raw, hashed)` with its number in the file (0 unless kNumbered)
// and its bytes, NULs and all, until it returns true. Most dirty lines are let through
// by neither and cost no more than that test.
template <bool kNumbered = true, class MayMatter, class Examine>
void ForEachDirtyLine(const LineRun& run, MayMatter&& may_matter, Examine&& examine) {
  const char* bytes = run.bytes.data();
  const std::size_t words = (run.bytes.size() + 63) / 64;
  std::size_t lines_before = 0;
  std::size_t last_end = SIZE_MAX;  // before the word
  std::uint64_t hash_in = 0;        // the line under way at the word's start holds a '#'
  for (std::size_t w = 0; w < words; ++w) {
    const std::uint64_t ends = run.ends[w];
    const std::uint64_t hashed = LineEndsAfter(ends, run.mark_bytes[w], hash_in);
    for (std::uint64_t dirty = run.dirty[w]; dirty != 0; dirty &= dirty - 1) {
      const int bit = std::countr_zero(dirty);
      const std::size_t end = 64 * w + static_cast<std::size_t>(bit);
      const bool hash = ((hashed >> bit) & 1) != 0;
      if (!may_matter(end, hash)) continue;
      const std::uint64_t before = ends & ((std::uint64_t{1} << bit) - 1);
      const std::size_t previous =
          before != 0 ? 64 * w + 63 - static_cast<std::size_t>(std::countl_zero(before)) : last_end;
      std::size_t start = previous == SIZE_MAX ? 0 : previous + 1;
      if (previous != SIZE_MAX && bytes[start] == '\n') ++start;
      const std::size_t number =
          kNumbered ? run.first_line + lines_before + static_cast<std::size_t>(CountBits(before))
                    : 0;
      if (examine(end, number, std::string_view(bytes + start, end - start), hash)) return;
    }
    if (ends != 0) last_end = 64 * w + 63 - static_cast<std::size_t>(std::countl_zero(ends));
    if constexpr (kNumbered) lines_before += static_cast<std::size_t>(CountBits(ends));
  }
}

// A dirty line without its NULs, gathered into `text`.
std::string_view Gathered(std::string_view raw, char* text) {
  char* out = text;
  for (char c : raw) {
    *out = c;
    out += c != '\0' ? 1 : 0;
  }
  return {text, static_cast<std::size_t>(out - text)};
}

std::uint64_t WordAt(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// Whether a line of at least 8 bytes in a run holds `c`: one under 64 bytes a word at a
// time, the last word its last 8 bytes, with no call.
bool LineHolds(std::string_view raw, char c) {
  if (raw.size() >= 64) return raw.find(c) != std::string_view::npos;
  const std::uint64_t wanted = kOnes * static_cast<unsigned char>(c);
  auto holds = [&](std::size_t at) {
    const std::uint64_t x = WordAt(raw.data() + at) ^ wanted;
    return (x - kOnes) & ~x & kHighs;  // not 0 exactly when a byte is 0
  };
  std::uint64_t found = holds(raw.size() - 8);
  for (std::size_t at = 0; at + 8 < raw.size(); at += 8) found |= holds(at);
  return found != 0;
}

// Whether a dirty line may be a connection line: it ends in two digits, NULs apart, and
// holds a 'b'. Most dirty lines are not, and need not be gathered.
bool MayConnect(std::string_view raw) {
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  int digits = 0;
  for (std::size_t i = raw.size(); i-- > 0 && digits < 2;) {
    if (raw[i] == '\0') continue;
    if (!digit(raw[i])) return false;
    ++digits;
  }
  return digits == 2 && raw.size() >= kBpsOn.size() + 2 && LineHolds(raw, kBpsOn[0]);
}

// Whether a dirty line that holds a '#' may hold a door text: long enough, and a 'D'.
bool MayNameADoor(std::string_view raw) {
  return raw.size() >= kShortestDoorText && LineHolds(raw, kDoorLead[0]);
}

// Door texts found in a run, door by door.
using Hits = std::array<std::uint32_t, kDoorCount + 1>;

// The first 8 bytes of `text` as WordAt reads them.
constexpr std::uint64_t Word(std::string_view text) {
  return std::bit_cast<std::uint64_t>(
      std::array<char, 8>{text[0], text[1], text[2], text[3], text[4], text[5], text[6], text[7]});
}

// Whether no line of the run ends from byte `from` up to byte `to` (`from` < `to`): the
// two stand on one line. Most often the line of `from` ends in its own word.
bool OnOneLine(const LineRun& run, std::size_t from, std::size_t to) {
  std::size_t w = from / 64;
  std::uint64_t ends = run.ends[w] & (~std::uint64_t{0} << (from % 64));
  for (const std::size_t last = to / 64; w < last; ends = run.ends[++w]) {
    if (ends != 0) return false;
  }
  return (ends & ((std::uint64_t{1} << (to % 64)) - 1)) == 0;
}

// DoorTextAt for the '#' at `hash` in a run, where the bytes around may be read: the
// same test, with no bounds to check and no branch but the last. A door text cannot
// reach past its line, whose end (a CR) is in the run.
int DoorTextNear(const char* hash) {
  static_assert(kDoorLead.size() == 8 && kDoorTail.size() == 9);
  const char* const digits = hash - kDoorHash + kDoorLead.size();
  const unsigned first = static_cast<unsigned char>(digits[0]) - unsigned{'0'};
  const unsigned second = static_cast<unsigned char>(digits[1]) - unsigned{'0'};
  const unsigned two = second <= 9 ? 1 : 0;  // digits of the number
  const char* after = digits + 1 + two;
  const unsigned number = first + two * (9 * first + second);
  auto bit = [](bool b) { return static_cast<unsigned>(b); };  // & of all five, no branch
  const unsigned found = bit(WordAt(hash - kDoorHash) == Word(kDoorLead)) & bit(first - 1 <= 8) &
                         bit(WordAt(after) == Word(kDoorTail)) & bit(after[8] == kDoorTail[8]) &
                         bit(number <= kDoorCount);
  return found != 0 ? static_cast<int>(number) : 0;
}

// Counts the door texts of the run's examined lines into `hits`: the even-numbered ones
// before byte `every_from` and all from there on.
void FindDoors(const LineRun& run, std::size_t every_from, Hits& hits) {
  // A line counts a door once: the doors counted on the line of the last door text.
  std::size_t last = SIZE_MAX;  // where that door text stands
  std::uint64_t counted[2] = {0, 0};
  const bool dirty = run.dirty_words != 0;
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
      if (last == SIZE_MAX || !OnOneLine(run, last, at)) {
        counted[0] = counted[1] = 0;
      }
      last = at;
      const std::uint64_t door = std::uint64_t{1} << (k % 64);
      if ((counted[k / 64] & door) != 0) continue;
      counted[k / 64] |= door;
      if (dirty && IsDirty(run, NearLineEnd(run, at))) continue;  // counted as gathered
      ++hits[static_cast<std::size_t>(k)];
    }
  }
}

// `text` has room for a line.
void ExamineRun(const LineRun& run, const ByteKernels& kernels, const Countable& countable,
                DoorTable& doors, DateRange& dates, char* text) {
  const bool dirty = run.dirty_words != 0;
  std::size_t every_from = 0;  // from this byte on, every line is examined
  if (!dates.first_date_found) {
    every_from = SIZE_MAX;
    const std::size_t at = FindFirstConnection(run, dates.first);
    std::size_t first_end = at == SIZE_MAX ? SIZE_MAX : LineEnd(run, at);
    // A dirty line before it may be the first.
    if (dirty) {
      auto may_matter = [&](std::size_t end, bool) {
        return end >= first_end || MayEndADate(run.bytes[end - 1]);
      };
      ForEachDirtyLine(run, may_matter, [&](std::size_t end, std::size_t number,
                                            std::string_view raw, bool) {
        if (end >= first_end) return true;
        if (number % 2 != 0 || !MayConnect(raw)) return false;
        const std::string_view line = Gathered(raw, text);
        if (!IsConnectionLine(line)) return false;
        dates.first = TakeRight(line, 8);
        first_end = end;
        return true;
      });
    }
    if (first_end != SIZE_MAX) {
      dates.first_date_found = true;
      dates.last = dates.first;
      every_from = first_end + 1;
    }
  }
  Hits hits{};
  FindDoors(run, every_from, hits);
  std::size_t last_dirty = SIZE_MAX;  // the end of the last dirty connection line after the first
  std::string last_dirty_date;
  // Before `every_from` a dirty line counts only for its doors.
  auto may_matter = [&](std::size_t end, bool hashed) {
    return hashed || (end >= every_from && MayEndADate(run.bytes[end - 1]));
  };
  auto examine = [&](std::size_t end, std::size_t number, std::string_view raw, bool hashed) {
    if (end < every_from && number % 2 != 0) return false;  // passed over
    const bool door = hashed && MayNameADoor(raw);
    const bool connect = end >= every_from && MayConnect(raw);
    if (!door && !connect) return false;
    const std::string_view line = Gathered(raw, text);
    std::uint64_t seen[2] = {0, 0};
    DoorsIn(line, seen);
    for (int word = 0; word < 2; ++word) {
      for (std::uint64_t doors_seen = seen[word]; doors_seen != 0; doors_seen &= doors_seen - 1) {
        ++hits[static_cast<std::size_t>(word * 64 + std::countr_zero(doors_seen))];
      }
    }
    if (connect && IsConnectionLine(line)) {
      last_dirty = end;
      last_dirty_date = TakeRight(line, 8);
    }
    return false;
  };
  if (dirty && every_from == 0) {
    ForEachDirtyLine<false>(run, may_matter, examine);  // every line examined: no number asked
  } else if (dirty) {
    ForEachDirtyLine(run, may_matter, examine);
  }
  for (int k = 1; k <= kDoorCount; ++k) {
    const std::uint32_t n = hits[static_cast<std::size_t>(k)];
    if (n != 0 && countable(k)) Add(doors.Door(k), n);
  }
  // Only the last connection line can set the last date: look from the end.
  if (every_from != SIZE_MAX) {
    const std::size_t at = FindLastDate(run, every_from, kernels, dates.last);
    if (last_dirty != SIZE_MAX && (at == SIZE_MAX || last_dirty > LineEnd(run, at)))
      dates.last = last_dirty_date;
  }
}

// Signs of line ends gone wrong while no first date is known: why a log gives no dates.
struct LineEndSigns {
  bool line_feeds = false;  // a line holds a line feed (Unix line ends inside)
  bool cr_cr_lf = false;    // CR CR LF: converted to CR LF twice, every second line empty

  // A log that gave no date fails when its line ends went wrong: its bulletins would
  // show no dates and next to no door runs.
  void FailIfAny(const LineReader& log) const {
    if (!line_feeds && !cr_cr_lf) return;
    std::string fault = "no connection line was examined, as ";
    if (cr_cr_lf) {
      fault += "its lines end in CR CR LF, as after converting it twice, so every second line is "
               "empty";
    }
    if (cr_cr_lf && line_feeds) fault += ", and ";
    if (line_feeds) fault += "some of its lines hold line feeds, which end no line";
    throw LineEndFailure(log.Description() + ": " + fault, fault, {log.HostPath()},
                         LineEndFile::kLog);
  }
};

}  // namespace

void ActivityLogScanner(LineReader& log, DoorTable& doors, DateRange& dates,
                        const ByteKernels& kernels) {
  LineEndSigns signs;
  const Countable countable(doors);
  LineRuns runs(log, kernels);
  const std::unique_ptr<char[]> text(new char[kLineLimit + 64]);  // a dirty line, gathered
  // Door texts always; while lines are read in pairs also "bps on", which the map tells
  // apart by the lines' parity (afterwards the last date is looked for back from the end).
  auto watch = [&runs, &dates] { runs.Watch(Probes{true, !dates.first_date_found}); };
  watch();
  // The last run ended in a lone CR: a CR LF right after it makes CR CR LF, which the map
  // of the bytes after it does not see (they begin a map of their own).
  bool after_lone_cr = false;
  while (true) {
    const LineRun run = runs.Next();
    if (after_lone_cr) {
      const std::string_view next = run.lines > 0 ? run.bytes : log.Unread();
      signs.cr_cr_lf |= next.size() >= 2 && next[0] == '\r' && next[1] == '\n';
      after_lone_cr = false;
    }
    const bool found = dates.first_date_found;
    if (run.lines > 0) {
      ExamineRun(run, kernels, countable, doors, dates, text.get());
      if (dates.first_date_found != found) watch();
      if (!dates.first_date_found) {
        signs.line_feeds |= run.line_feeds;
        signs.cr_cr_lf |= run.cr_cr_lf;
        after_lone_cr = run.bytes.back() == '\r';
      }
      continue;
    }
    if (log.AtEnd()) break;
    // Until a first date is known the log is read in pairs of lines and only the second
    // of each pair is examined: lines 2, 4, 6 and so on. A log that ends on the first
    // line of a pair simply ends: that line is dropped like every other first line.
    const bool examined = found || (log.LineNumber() + 1) % 2 == 0;
    const std::string_view line = log.ReadLine();
    if (examined) ExamineLine(line, countable, doors, dates);
    if (!dates.first_date_found) {
      signs.line_feeds |= line.find('\n') != std::string_view::npos;
      signs.cr_cr_lf |= log.LineEndsInCrCrLf();  // reads ahead: `line` is gone
    }
    // Lines the board wrote with Unix line ends after the last CR LF (or a whole log of
    // them) merge into its last line: the log fails once read, as they would count for
    // nothing. The last line is read here, never in a run.
    if (log.UnendedLineFeed() && log.AtEnd()) log.FailLineFeed(log.LineNumber());
    if (dates.first_date_found != found) watch();
  }
  if (!dates.first_date_found) signs.FailIfAny(log);
}

}  // namespace brelvik
