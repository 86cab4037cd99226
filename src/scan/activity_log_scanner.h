#pragma once
#include <cstring>
#include <string>
#include <string_view>

#include "config/door_table.h"
#include "run/byte_search.h"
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
// once per occurrence. One pass finds them all, since no door text holds another: it
// looks for the rare '#' (from `from` on) and reads the number after it.
template <typename Found>
inline void ForEachDoorText(std::string_view line, Found&& found, std::size_t from = 0) {
  static constexpr std::string_view kLead = "DOOR #: ";
  static constexpr std::string_view kTail = " executed";
  constexpr std::size_t kHash = 5;  // where '#' stands in the lead
  const std::size_t size = line.size();
  if (size < kLead.size() + 1 + kTail.size()) return;
  const char* data = line.data();
  if (from >= size) return;
  ForEachByte(data + from, size - from, '#', [&](std::size_t offset) {
    const std::size_t hash = from + offset;
    if (hash < kHash || size - hash < kLead.size() - kHash + 1 + kTail.size()) return;
    const char* lead = data + hash - kHash;
    if (std::memcmp(lead, kLead.data(), kLead.size()) != 0) return;
    const char* digits = lead + kLead.size();
    const char* end = data + size;
    if (*digits < '1' || *digits > '9') return;  // no leading zero, no blank
    int number = *digits - '0';
    const char* after = digits + 1;
    if (after < end && *after >= '0' && *after <= '9') {
      number = number * 10 + (*after - '0');
      ++after;
    }
    if (number > kDoorCount || static_cast<std::size_t>(end - after) < kTail.size()) return;
    if (std::memcmp(after, kTail.data(), kTail.size()) == 0) found(number);
  });
}

// The scan itself, on a reader positioned at the log's first byte.
void ScanLog(LineReader& log, DoorTable& doors, DateRange& dates);

// The phase: scans the log open in `file` and closes it.
void ActivityLogScanner(OpenFile& file, DoorTable& doors, DateRange& dates);

}  // namespace brelvik
