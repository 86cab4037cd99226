#pragma once
// The scan by the plainest reading of the rules: bytes taken one at a time, and 80
// separate searches for the door texts on every examined line. The scanner equivalence
// test and the scan fuzzer hold the scanner against it.
#include <string>
#include <string_view>

#include "text/board.h"
#include "text/text.h"

namespace brelvik::reference {

struct Reference {
  std::string bytes;
  std::size_t at = 0;
  bool ended = false;

  bool AtEnd() {
    if (!ended && (at >= bytes.size() || bytes[at] == '\x1a')) ended = true;
    return ended;
  }
  std::string ReadLine() {
    std::string line;
    while (true) {
      if (at >= bytes.size()) return line;
      char c = bytes[at++];
      if (c == '\r') {
        if (!line.empty() && line.back() == '\n') {
          line += c;
          continue;
        }
        if (at < bytes.size() && bytes[at] == '\n') ++at;
        return line;
      }
      if (c == '\x1a') {
        ended = true;
        return line;
      }
      if (c != '\0') line += c;
    }
  }
};

inline bool ReferenceConnection(const std::string& line) {
  if (FindText(line, "bps on") == 0) return false;
  std::string_view year = TakeRight(line, 2);
  return year.size() == 2 && year[0] >= '0' && year[0] <= '9' && year[1] >= '0' && year[1] <= '9';
}

inline void ReferenceScan(const std::string& log, DoorTable& doors, DateRange& dates) {
  Reference in{log};
  while (!in.AtEnd()) {
    std::string line = in.ReadLine();
    if (!dates.first_date_found) {
      if (in.AtEnd()) break;
      line = in.ReadLine();
      if (ReferenceConnection(line)) {
        dates.first = TakeRight(line, 8);
        dates.first_date_found = true;
      }
    }
    if (ReferenceConnection(line)) dates.last = TakeRight(line, 8);
    for (int k = 1; k <= kDoorCount; ++k) {
      std::string text = "DOOR #: " + std::to_string(k) + " executed";
      if (FindText(line, text) != 0 && doors.Door(k).name.size() > 1) doors.Door(k).count += 1.0f;
    }
  }
}

}  // namespace brelvik::reference
