#include "scan/activity_log_scanner.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace brelvik {

namespace {

bool Countable(const std::uint64_t (&countable)[2], int k) {
  return ((countable[k / 64] >> (k % 64)) & 1) != 0;
}

// Every line of a run of plain lines (each ending in CR LF, nothing else special), in
// one pass for door texts and one for "bps on": the same counts and last date as
// examining the lines one by one.
void ExamineLines(std::string_view lines, DoorTable& doors, const std::uint64_t (&countable)[2],
                  DateRange& dates) {
  const char* data = lines.data();
  // Where the line that last counted each door ends, so a line counts a door once.
  const char* counted_line_end[kDoorCount + 1] = {};
  ForEachByte(data, lines.size(), '#', [&](std::size_t hash) {
    int k = DoorTextAt(lines, hash);
    if (k == 0 || !Countable(countable, k)) return;
    // Every plain line ends in CR; the door text "#: k executed" comes first.
    const char* line_end = data + hash + (k < 10 ? 13 : 14);
    while (*line_end != '\r') ++line_end;
    if (counted_line_end[k] == line_end) return;
    counted_line_end[k] = line_end;
    DoorSlot& slot = doors.Door(k);
    slot.count = slot.count + 1.0f;
  });
  // Only the last connection line of the run can set the last date: look from the end.
  FindPairBackwards(data, lines.size(), 'b', 'n', 5, [&](std::size_t at) {
    if (std::memcmp(data + at, "bps on", 6) != 0) return false;
    const char* line_end = data + at + 6;
    while (*line_end != '\r') ++line_end;
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (!digit(line_end[-1]) || !digit(line_end[-2])) return false;
    dates.last.assign(line_end - 8, 8);
    return true;
  });
}

}  // namespace

void ActivityLogScanner(LineReader& log, DoorTable& doors, DateRange& dates) {
  // Doors with names of 0 or 1 character are never counted.
  std::uint64_t countable[2] = {0, 0};
  for (int k = 1; k <= kDoorCount; ++k) {
    if (doors.Door(k).name.size() > 1) countable[k / 64] |= std::uint64_t{1} << (k % 64);
  }
  log.WatchFor('#');  // every door text holds one; most lines hold none
  while (true) {
    if (dates.first_date_found) {
      std::string_view lines = log.ReadPlainLines();
      if (!lines.empty()) {
        ExamineLines(lines, doors, countable, dates);
        continue;
      }
    }
    if (log.AtEnd()) break;
    std::string_view line = log.ReadLine();
    if (!dates.first_date_found) {
      // Until a first date is known only every second line is examined. A log that
      // ends on the first line of a pair simply ends: that line is dropped like the
      // first line of every other pair.
      if (log.AtEnd()) break;
      line = log.ReadLine();
      if (IsConnectionLine(line)) {
        dates.first = TakeRight(line, 8);
        dates.first_date_found = true;
      }
    }
    if (IsConnectionLine(line)) dates.last = TakeRight(line, 8);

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
