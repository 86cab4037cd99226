#include "scan/activity_log_scanner.h"

#include <bit>
#include <cstdint>

namespace brelvik {

void ScanLog(LineReader& log, DoorTable& doors, DateRange& dates) {
  // Doors with names of 0 or 1 character are never counted.
  std::uint64_t countable[2] = {0, 0};
  for (int k = 1; k <= kDoorCount; ++k) {
    if (doors.Door(k).name.size() > 1) countable[k / 64] |= std::uint64_t{1} << (k % 64);
  }
  log.WatchFor('#');  // every door text holds one; most lines hold none
  while (!log.AtEnd()) {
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

    if (log.MarkOffset() == std::string_view::npos) continue;
    std::uint64_t seen[2] = {0, 0};  // a line counts a door once, however often it names it
    ForEachDoorText(
        line, [&seen](int k) { seen[k / 64] |= std::uint64_t{1} << (k % 64); }, log.MarkOffset());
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

void ActivityLogScanner(OpenFile& file, DoorTable& doors, DateRange& dates) {
  ScanLog(file.Reader(), doors, dates);
  file.Close();
}

}  // namespace brelvik
