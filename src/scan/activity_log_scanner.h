#pragma once
#include <cassert>
#include <cstring>
#include <string>
#include <string_view>

#include "board/board.h"
#include "scan/byte_search.h"
#include "scan/log_texts.h"
#include "text/line_reader.h"

namespace brelvik {

// A line that holds "bps on" and ends in two decimal digits (any year).
inline bool IsConnectionLine(std::string_view line) {
  std::size_t n = line.size();
  if (n < kBpsOn.size() + 2) return false;  // and two digits
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (!digit(line[n - 1]) || !digit(line[n - 2])) return false;
  return line.find(kBpsOn) != std::string_view::npos;
}

// The door number k (1 to 80) of a door text "DOOR #: k executed" whose '#' stands at
// `hash` in the line, or 0 when there is none there.
inline int DoorTextAt(std::string_view line, std::size_t hash) {
  const std::size_t size = line.size();
  assert(hash < size && line[hash] == '#');
  if (hash < kDoorHash || size - hash < kShortestDoorText - kDoorHash) return 0;
  const char* lead = line.data() + hash - kDoorHash;
  if (std::memcmp(lead, kDoorLead.data(), kDoorLead.size()) != 0) return 0;
  const char* digits = lead + kDoorLead.size();
  const char* end = line.data() + size;
  // One or two digits, the first not a zero; picked without a branch on which.
  const unsigned first = static_cast<unsigned char>(digits[0]) - unsigned{'0'};
  if (first - 1 > 8) return 0;  // no leading zero, no blank
  const unsigned second =
      digits + 1 < end ? static_cast<unsigned char>(digits[1]) - unsigned{'0'} : 10;
  const bool two = second <= 9;
  const int number = static_cast<int>(two ? first * 10 + second : first);
  const char* after = digits + 1 + (two ? 1 : 0);
  if (number > kDoorCount || static_cast<std::size_t>(end - after) < kDoorTail.size()) return 0;
  return std::memcmp(after, kDoorTail.data(), kDoorTail.size()) == 0 ? number : 0;
}

// Reads the log from its first byte to its end: the dates into `dates`, each door's
// executions onto its count. Whole runs of lines are read in bulk with `kernels` (the
// processor's best; tests pass each form in turn), the few lines a run may not hold with
// the reader's ReadLine. A log whose last line (the bytes after its last line end) holds a
// line feed fails with LineEndFailure once read, and so does one that gave no first date
// and whose lines end in CR CR LF or hold line feeds.
void ActivityLogScanner(LineReader& log, DoorTable& doors, DateRange& dates,
                        const ByteKernels& kernels = BestKernels());

}  // namespace brelvik
