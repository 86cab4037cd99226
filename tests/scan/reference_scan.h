#pragma once
// The plainest reading of the scan's rules, for tests and fuzzers to hold the scanner
// against: the reader's ReadLine a line at a time, lines read in pairs with the end
// test of the rules, and 80 separate searches for the door texts on every examined line.
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "board/board.h"
#include "text/failure.h"
#include "text/line_reader.h"
#include "text/text.h"
#include "support/memory_source.h"

namespace brelvik::testing {

// The rules' text search: the 1-based position of the first occurrence, 0 when there is
// none. An empty text gives 0 for any pattern; an empty pattern gives 1 in a non-empty text.
inline std::size_t FindText(std::string_view text, std::string_view pattern) {
  if (text.empty()) return 0;
  std::size_t at = text.find(pattern);
  return at == std::string_view::npos ? 0 : at + 1;
}

inline bool ReferenceConnection(const std::string& line) {
  if (FindText(line, "bps on") == 0) return false;
  std::string_view year = TakeRight(line, 2);
  return year.size() == 2 && year[0] >= '0' && year[0] <= '9' && year[1] >= '0' && year[1] <= '9';
}

// What a log's line ends show, by the line-end rules a byte at a time over what is read
// of it (all before a Ctrl-Z): a CR ends a line unless it follows an LF of the same line
// (NULs dropped between), an LF right after a CR that ended a line belongs to that line
// end, and any other LF stays in its line.
struct ReferenceLineEnds {
  bool last_line_lf = false;  // the bytes after the last line end hold a line feed
  bool line_feeds = false;    // some line holds one
  bool cr_cr_lf = false;      // a CR that ends a line, then CR LF: an empty line after it
};

inline ReferenceLineEnds ReferenceLineEndsOf(std::string_view log) {
  const std::string_view read = log.substr(0, log.find('\x1a'));
  ReferenceLineEnds seen;
  bool after_lf = false;   // the last byte the line under way kept is an LF
  bool after_end = false;  // the byte before is a CR that ended a line
  bool after_two = false;  // and so is the byte before that
  for (char c : read) {
    const bool ends_before = after_end;
    const bool two_before = after_two;
    after_end = after_two = false;
    if (c == '\n' && ends_before) {
      seen.cr_cr_lf |= two_before;
    } else if (c == '\r' && !after_lf) {
      seen.last_line_lf = false;
      after_end = true;
      after_two = ends_before;
    } else if (c == '\n') {
      seen.last_line_lf = seen.line_feeds = after_lf = true;
    } else if (c != '\0') {
      after_lf = false;
    }
  }
  return seen;
}

// How a scan ends: it read the whole log, or why not.
struct ScanEnd {
  bool read = true;
  bool last_line_lf = false;  // the last line holds a line feed
  bool line_feeds = false;    // no first date, and some line holds a line feed
  bool cr_cr_lf = false;      // no first date, and lines end in CR CR LF
  bool operator==(const ScanEnd&) const = default;
};

// The same of a scan's failure, by its message.
inline ScanEnd ScanEndOf(const Failure& failure) {
  const std::string_view what = failure.what();
  ScanEnd end{.read = false};
  if (dynamic_cast<const LineEndFailure*>(&failure) == nullptr) return end;  // a line refused
  if (what.find("no connection line was examined") == std::string_view::npos) {
    end.last_line_lf = true;
  } else {
    end.line_feeds = what.find("line feeds") != std::string_view::npos;
    end.cr_cr_lf = what.find("CR CR LF") != std::string_view::npos;
  }
  return end;
}

inline std::ostream& operator<<(std::ostream& out, const ScanEnd& end) {
  return out << "{read " << end.read << ", last line LF " << end.last_line_lf << ", line feeds "
             << end.line_feeds << ", CR CR LF " << end.cr_cr_lf << "}";
}

// Fails, as the scan does, when the log has a line the reader refuses (the scan ends
// there), when its last line (the bytes after its last line end, before a Ctrl-Z) holds
// a line feed (lines with Unix line ends, which fail once the log is read), and when it
// gives no first date and a line holds a line feed or ends in CR CR LF.
inline ScanEnd ReferenceScan(const std::string& log, DoorTable& doors, DateRange& dates) {
  const ReferenceLineEnds line_ends = ReferenceLineEndsOf(log);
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
  } catch (const Failure& failure) {
    return ScanEndOf(failure);
  }
  if (line_ends.last_line_lf) return {.read = false, .last_line_lf = true};
  if (dates.first_date_found || !(line_ends.line_feeds || line_ends.cr_cr_lf)) return {};
  return {.read = false, .line_feeds = line_ends.line_feeds, .cr_cr_lf = line_ends.cr_cr_lf};
}

}  // namespace brelvik::testing
