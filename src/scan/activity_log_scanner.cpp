#include "scan/activity_log_scanner.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace brelvik {

namespace {

bool Digit(char c) { return c >= '0' && c <= '9'; }

// What the runs found for each door, added to its count when the scan leaves the runs
// (and when it ends, however it ends).
class RunCounts {
 public:
  explicit RunCounts(DoorTable& doors) : doors_(doors) {}
  RunCounts(const RunCounts&) = delete;
  RunCounts& operator=(const RunCounts&) = delete;
  ~RunCounts() { Flush(); }

  // Door k's text on the line that ends at `line_end` of run `run`: a line counts a
  // door once. Door 0 takes what counts nowhere.
  void Count(int k, std::uint64_t run, std::size_t line_end, bool examined) {
    const std::uint64_t line = run << 32 | line_end;
    const bool counts_now = examined & (counted_line_[k] != line);
    counted_line_[k] = counts_now ? line : counted_line_[k];
    executions_[k] += counts_now ? 1 : 0;
  }

  void Flush() {
    for (int k = 1; k <= kDoorCount; ++k) {
      if (executions_[k] == 0) continue;
      AddExecutions(doors_.Door(k).count, executions_[k]);
      executions_[k] = 0;
    }
  }

 private:
  // `n` additions of 1 to a count: at once while the sum stays a whole number that
  // single precision holds exactly, one by one (as the count would grow) from there on.
  static void AddExecutions(float& count, std::uint32_t n) {
    if (count >= 0 && count == std::trunc(count) && static_cast<double>(count) + n <= 16'777'216.0) {
      count = static_cast<float>(static_cast<double>(count) + n);
      return;
    }
    for (; n > 0; --n) count = count + 1.0f;
  }

  DoorTable& doors_;
  std::uint64_t counted_line_[kDoorCount + 1] = {};  // the line that counted it last
  std::uint32_t executions_[kDoorCount + 1] = {};
};

// DoorTextAt for a '#' of a run, which may read past the run's end (LineRun): the door
// number, or 0.
int DoorTextInRun(const LineRun& run, std::size_t hash) {
  if (hash < 5) return 0;  // the run starts a line: no "DOOR " before it
  const char* lead = run.bytes.data() + hash - 5;
  const unsigned first = static_cast<unsigned char>(lead[8]) - unsigned{'0'};
  const unsigned second = static_cast<unsigned char>(lead[9]) - unsigned{'0'};
  // One digit or two, by arithmetic: which it is varies too much to branch on.
  const unsigned two = second <= 9 ? 1 : 0;
  const unsigned number = first + two * (9 * first + second);
  const char* after = lead + 9 + two;
  // A text that the run's end cuts holds a line byte where it should not, so reading
  // on past the end cannot make one.
  const unsigned text = unsigned{Load8(lead) == kDoorLead} & unsigned{first - 1 <= 8} &
                        unsigned{number <= unsigned{kDoorCount}} &
                        unsigned{Load8(after) == kDoorTail} & unsigned{after[8] == 'd'};
  return static_cast<int>(number & (0u - text));
}

// Whether "bps on" begins at the run's 'b' at `at`.
bool BpsOnAt(const LineRun& run, std::size_t at) {
  return run.bytes.size() - at >= 8 && std::memcmp(run.bytes.data() + at, "bps on", 6) == 0;
}

// Whether the line of the "bps on" at `at` ends in a year, that is, is a connection
// line; its date into `date`.
bool EndsInYear(const LineRun& run, std::size_t at, std::string_view& date) {
  const char* data = run.bytes.data();
  // The line's text ends at its CR, less the NULs a run's line may hold just before it;
  // "bps on" holds no NUL and no digit, so the year comes after it.
  std::size_t end = run.LineEndFrom(at);
  while (end > at + 6 && data[end - 1] == '\0') --end;
  if (end < at + 8 || !Digit(data[end - 1]) || !Digit(data[end - 2])) return false;
  date = {data + end - 8, 8};
  return true;
}

// Every line of a run, as the loop below would examine them one by one: the same counts
// and dates, from the marks the reader's pass noted.
// `counted_as[k]` is k for a door whose executions count, 0 for the others.
void ExamineRun(const LineRun& run, std::uint64_t run_number,
                const std::uint8_t (&counted_as)[kDoorCount + 1], RunCounts& counts,
                DateRange& dates) {
  constexpr std::size_t kNone = SIZE_MAX;
  // Lines of the run from this one on are all examined; before it only the second of
  // each pair, up to the first connection line among them.
  std::size_t all_from = 0;
  std::size_t no_year_line = kNone;  // a line whose other candidates need no look
  std::string_view date;
  if (!dates.first_date_found) {
    all_from = kNone;
    run.FindCandidate([&](std::size_t at) {
      if (!BpsOnAt(run, at)) return false;
      const std::size_t line = run.LineOf(at);
      if ((run.first_line + line) % 2 != 0 || line == no_year_line) return false;
      if (!EndsInYear(run, at, date)) {
        no_year_line = line;
        return false;
      }
      dates.first.assign(date);
      dates.last.assign(date);
      dates.first_date_found = true;
      all_from = line;
      return true;
    });
  }

  // Each '#' without a branch on what it finds: whether it is a door text, of a
  // countable door, on an examined line, counted before on its line.
  const bool all_examined = all_from == 0;
  run.ForEachMark([&](std::size_t hash) {
    const int text = DoorTextInRun(run, hash);
    const int k = counted_as[text];
    bool examined = true;
    if (!all_examined) {
      const std::size_t line = run.LineOf(hash);
      examined = line >= all_from || (run.first_line + line) % 2 == 0;
    }
    counts.Count(k, run_number, run.LineEndFrom(hash), examined);
  });

  // Only the run's last examined connection line can set the last date: look from the
  // end, down to the line that gave the first date if this run found it.
  if (all_from == kNone) return;
  no_year_line = kNone;
  run.FindCandidateBackwards([&](std::size_t at) {
    if (!BpsOnAt(run, at)) return false;
    const std::size_t line = run.LineOf(at);
    if (line < all_from) return true;
    if (line == no_year_line) return false;
    if (!EndsInYear(run, at, date)) {
      no_year_line = line;
      return false;
    }
    dates.last.assign(date);
    return true;
  });
}

}  // namespace

void ActivityLogScanner(LineReader& log, DoorTable& doors, DateRange& dates) {
  // Doors with names of 0 or 1 character are never counted.
  std::uint64_t countable[2] = {0, 0};
  std::uint8_t counted_as[kDoorCount + 1] = {};
  for (int k = 1; k <= kDoorCount; ++k) {
    if (doors.Door(k).name.size() <= 1) continue;
    countable[k / 64] |= std::uint64_t{1} << (k % 64);
    counted_as[k] = static_cast<std::uint8_t>(k);
  }
  log.WatchFor('#');           // every door text holds one; most lines hold none
  log.WatchForCandidate('b');  // every "bps on" begins with one
  RunCounts counts(doors);
  std::uint64_t runs = 0;
  while (true) {
    LineRun run = log.ReadLineRun();
    if (!run.empty()) {
      ExamineRun(run, ++runs, counted_as, counts, dates);
      continue;
    }
    counts.Flush();
    if (log.AtEnd()) break;
    std::string_view line = log.ReadLine();
    // Until a first date is known the lines go in pairs and only the second of each is
    // examined: the first is dropped unexamined, and so is a last line without its pair.
    if (!dates.first_date_found && log.LineNumber() % 2 != 0) continue;
    if (IsConnectionLine(line)) {
      if (!dates.first_date_found) {
        dates.first = TakeRight(line, 8);
        dates.first_date_found = true;
      }
      dates.last = TakeRight(line, 8);
    }

    const std::size_t hash = log.MarkOffset();
    if (hash == std::string_view::npos) continue;
    std::uint64_t seen[2] = {0, 0};  // a line counts a door once, however often it names it
    ForEachDoorText(line, hash, [&seen](int k) { seen[k / 64] |= std::uint64_t{1} << (k % 64); });
    for (int word = 0; word < 2; ++word) {
      std::uint64_t hits = seen[word] & countable[word];
      while (hits != 0) {
        int bit = std::countr_zero(hits);
        hits &= hits - 1;
        DoorSlot& slot = doors.Door(word * 64 + bit);
        slot.count = slot.count + 1.0f;
      }
    }
  }
}

}  // namespace brelvik
