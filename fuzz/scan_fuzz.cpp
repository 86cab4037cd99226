// The scan on arbitrary logs, read in pieces of a size the input picks, with each
// kernel tested here (scan/tested_kernels.h): the dates and every door's count are those of the plainest
// reading of the rules (tests/scan/reference_scan.h), and so is how it ends: a line too long
// to read, a last line that holds a line feed, line ends gone wrong in a log with no date.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "scan/activity_log_scanner.h"
#include "scan/reference_scan.h"
#include "scan/tested_kernels.h"
#include "text/failure.h"
#include "support/memory_source.h"

// Which kernels the run holds to the rules, in its log.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::fprintf(stderr, "kernels tested: %s\n", brelvik::testing::TestedKernelNames().c_str());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t chunk = data[0] < 128 ? SIZE_MAX : 1 + data[0] % 97;
  std::string log(reinterpret_cast<const char*>(data) + 1, size - 1);
  brelvik::DoorTable names;
  for (int k = 1; k <= brelvik::kDoorCount; ++k) {
    names.Door(k).name = k % 9 == 0 ? "" : k % 13 == 0 ? "Q" : "Door";
  }
  brelvik::DoorTable expected = names;
  brelvik::DateRange expected_dates;
  const brelvik::testing::ScanEnd expected_end =
      brelvik::testing::ReferenceScan(log, expected, expected_dates);
  for (const brelvik::ByteKernels* kernels : brelvik::testing::TestedKernels()) {
    brelvik::DoorTable doors = names;
    brelvik::DateRange dates;
    brelvik::LineReader reader(brelvik::MemorySource(log, chunk), "fuzz");
    brelvik::testing::ScanEnd end;
    try {
      brelvik::ActivityLogScanner(reader, doors, dates, *kernels);
    } catch (const brelvik::Failure& failure) {
      end = brelvik::testing::ScanEndOf(failure);
    }
    if (!(end == expected_end)) std::abort();
    if (dates.first != expected_dates.first || dates.last != expected_dates.last ||
        dates.first_date_found != expected_dates.first_date_found) {
      std::abort();
    }
    for (int k = 1; k <= brelvik::kDoorCount; ++k) {
      if (doors.Door(k).count != expected.Door(k).count) std::abort();
    }
  }
  return 0;
}
