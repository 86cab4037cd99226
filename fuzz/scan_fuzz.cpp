// The scan on an arbitrary log, read in pieces of a size the input picks, with every
// kernel set this processor runs: the same counts and dates as the plainest reading of
// the rules (tests/scan/reference_scan.h).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "scan/activity_log_scanner.h"
#include "scan/reference_scan.h"
#include "text/failure.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t chunk = data[0] == 0 ? SIZE_MAX : data[0];
  const std::string log(reinterpret_cast<const char*>(data) + 1, size - 1);
  brelvik::DoorTable names;
  for (int k = 1; k <= brelvik::kDoorCount; ++k) {
    names.Door(k).name = k % 9 == 0 ? "" : k % 13 == 0 ? "Q" : "Door" + std::to_string(k);
  }
  brelvik::DoorTable plain = names;
  brelvik::DateRange plain_dates;
  brelvik::reference::ReferenceScan(log, plain, plain_dates);
  // A line over the limit fails the scan, with every kernel set alike; the reference
  // does not look for such lines.
  int failures = 0;
  for (const brelvik::ByteKernels* kernels : brelvik::RunnableKernels()) {
    brelvik::DoorTable doors = names;
    brelvik::DateRange dates;
    brelvik::LineReader reader(brelvik::MemorySource(log, chunk), "fuzz", *kernels);
    try {
      brelvik::ActivityLogScanner(reader, doors, dates);
    } catch (const brelvik::Failure&) {
      ++failures;
      continue;
    }
    if (dates.first != plain_dates.first || dates.last != plain_dates.last ||
        dates.first_date_found != plain_dates.first_date_found) {
      std::abort();
    }
    for (int k = 1; k <= brelvik::kDoorCount; ++k) {
      if (doors.Door(k).count != plain.Door(k).count) std::abort();
    }
  }
  if (failures != 0 && failures != static_cast<int>(brelvik::RunnableKernels().size())) std::abort();
  return 0;
}
