#pragma once
#include <cstring>
#include <string>
#include <string_view>

#include "config/door_table.h"
#include "run/open_file.h"

namespace brelvik {

struct DateRange {
  std::string first;  // empty, or the last 8 characters of a connection line
  std::string last;
  bool first_date_found = false;
};

// A line that holds "bps on" and ends in two decimal digits (any year).
inline bool IsConnectionLine(std::string_view line) {
  std::size_t n = line.size();
  if (n < 8) return false;  // "bps on" and two digits
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (!digit(line[n - 1]) || !digit(line[n - 2])) return false;
  return line.find("bps on") != std::string_view::npos;
}

// Calls found(k) for every door text "DOOR #: k executed" (k 1 to 80) in the line,
// once per occurrence. One pass finds them all: no door text holds another.
template <typename Found>
inline void ForEachDoorText(std::string_view line, Found&& found) {
  static constexpr char kLead[] = "DOOR #: ";
  static constexpr char kTail[] = " executed";
  constexpr std::size_t kLeadSize = sizeof kLead - 1;
  constexpr std::size_t kTailSize = sizeof kTail - 1;
  constexpr std::size_t kShortest = kLeadSize + 1 + kTailSize;
  const char* p = line.data();
  const char* const end = p + line.size();
  while (end - p >= static_cast<std::ptrdiff_t>(kShortest)) {
    p = static_cast<const char*>(std::memchr(p, 'D', static_cast<std::size_t>(end - p)));
    if (p == nullptr || end - p < static_cast<std::ptrdiff_t>(kShortest)) return;
    if (std::memcmp(p, kLead, kLeadSize) != 0) {
      ++p;
      continue;
    }
    const char* digits = p + kLeadSize;
    p = digits;
    if (*digits < '1' || *digits > '9') continue;  // no leading zero, no blank
    int number = *digits - '0';
    const char* after = digits + 1;
    if (after < end && *after >= '0' && *after <= '9') {
      number = number * 10 + (*after - '0');
      ++after;
    }
    if (number > kDoorCount || end - after < static_cast<std::ptrdiff_t>(kTailSize)) continue;
    if (std::memcmp(after, kTail, kTailSize) == 0) found(number);
  }
}

// The scan itself, on a reader positioned at the log's first byte.
void ScanLog(LineReader& log, DoorTable& doors, DateRange& dates);

// The phase: scans the log open in `file` and closes it.
void ActivityLogScanner(OpenFile& file, DoorTable& doors, DateRange& dates);

}  // namespace brelvik
