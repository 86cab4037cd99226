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

// Whether the bytes after the last line end of what is read of a log (all before a
// Ctrl-Z) hold a line feed, by the line-end rules a byte at a time: a CR ends a line
// unless it follows an LF of the same line (NULs dropped between), an LF right after a
// CR that ended a line belongs to that line end, and any other LF stays in its line.
inline bool ReferenceLastLineHoldsLineFeed(std::string_view log) {
  const std::string_view read = log.substr(0, log.find('\x1a'));
  bool line_feed = false;     // the line under way holds one
  bool after_lf = false;      // its last byte kept is an LF
  bool after_end = false;     // the byte before ended a line with a CR
  for (char c : read) {
    const bool ends_before = after_end;
    after_end = false;
    if (ends_before && c == '\n') continue;
    if (c == '\r' && !after_lf) {
      line_feed = false;
      after_end = true;
    } else if (c == '\n') {
      line_feed = after_lf = true;
    } else if (c != '\0') {
      after_lf = false;
    }
  }
  return line_feed;
}

// False when the log has a line the reader refuses (the scan ends there), and when its
// last line (the bytes after its last line end, before a Ctrl-Z) holds a line feed:
// lines with Unix line ends, which fail once the log is read.
inline bool ReferenceScan(const std::string& log, DoorTable& doors, DateRange& dates) {
  const bool unix_last_line = ReferenceLastLineHoldsLineFeed(log);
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
  return !unix_last_line;
}

}  // namespace brelvik::testing
