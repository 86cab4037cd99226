#pragma once
// The plainest reading of the scan's rules, for tests and fuzzers to hold the scanner
// against: the reader's ReadLine a line at a time, lines read in pairs with the end
// test of the rules, and 80 separate searches for the door texts on every examined line.
#include <string>
#include <string_view>
#include <vector>

#include "board/board.h"
#include "text/failure.h"
#include "text/line_reader.h"
#include "text/text.h"
#include "support/memory_source.h"

namespace brelvik::testing {

inline bool ReferenceConnection(const std::string& line) {
  if (FindText(line, "bps on") == 0) return false;
  std::string_view year = TakeRight(line, 2);
  return year.size() == 2 && year[0] >= '0' && year[0] <= '9' && year[1] >= '0' && year[1] <= '9';
}

// False when the log has a line the reader refuses (the scan ends there), and when what
// is read of it (all before a Ctrl-Z) holds a line feed and no carriage return: Unix
// line ends, which fail once the log is read.
inline bool ReferenceScan(const std::string& log, DoorTable& doors, DateRange& dates) {
  const std::string_view read = std::string_view(log).substr(0, log.find('\x1a'));
  const bool unix_line_ends =
      read.find('\n') != std::string_view::npos && read.find('\r') == std::string_view::npos;
  LineReader in(MemorySource(log), "log");
  try {
    while (!in.AtEnd()) {
      std::string line(in.ReadLine());
      if (!dates.first_date_found) {
        if (in.AtEnd()) break;
        line = in.ReadLine();
        if (ReferenceConnection(line)) {
          dates.first = TakeRight(line, 8);
          dates.first_date_found = true;
        }
      }
      if (ReferenceConnection(line)) dates.last = TakeRight(line, 8);
      static const std::vector<std::string> kTexts = [] {
        std::vector<std::string> texts;
        for (int k = 1; k <= kDoorCount; ++k)
          texts.push_back("DOOR #: " + std::to_string(k) + " executed");
        return texts;
      }();
      for (int k = 1; k <= kDoorCount; ++k) {
        if (FindText(line, kTexts[static_cast<std::size_t>(k - 1)]) != 0 &&
            doors.Door(k).name.size() > 1) {
          doors.Door(k).count += 1.0f;
        }
      }
    }
  } catch (const Failure&) {
    return false;
  }
  return !unix_line_ends;
}

}  // namespace brelvik::testing
