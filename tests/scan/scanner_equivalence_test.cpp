// The scanner against the plainest reading of the rules: bytes taken one at a time,
// and 80 separate searches for the door texts on every examined line.
#include <gtest/gtest.h>

#include <random>

#include "text/text.h"
#include "scan/activity_log_scanner.h"

namespace brelvik {
namespace {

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

bool ReferenceConnection(const std::string& line) {
  if (FindText(line, "bps on") == 0) return false;
  std::string_view year = TakeRight(line, 2);
  return year.size() == 2 && year[0] >= '0' && year[0] <= '9' && year[1] >= '0' && year[1] <= '9';
}

void ReferenceScan(const std::string& log, DoorTable& doors, DateRange& dates) {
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

// Logs full of what is hard: door texts near misses, line ends of every kind, NUL
// bytes, connection lines with odd endings, now and then a Ctrl-Z.
std::string RandomLog(std::mt19937& random, std::size_t pieces) {
  static const char* const kPieces[] = {
      "DOOR #: ", "DOOR #: ", " executed", " executed", "bps on", " on 03-14-97", "-26",
      "1", "7", "11", "80", "81", "0", "01", "\r\n", "\r\n", "\r\n", "\r", "\n", "\n\r",
      "\r\r", "", "DOOR #:", "DOOR # ", "door #: ", " ",
      "Connected at 14400 bps on 12-31-99", "xx", "D", "DOOR", "\xb3\xc4",
  };
  std::uniform_int_distribution<std::size_t> pick(0, std::size(kPieces) - 1);
  std::uniform_int_distribution<int> rare(0, 2000);
  std::string log;
  for (std::size_t i = 0; i < pieces; ++i) {
    std::size_t index = pick(random);
    if (index == 21) {
      log += '\0';
    } else {
      log += kPieces[index];
    }
    if (rare(random) == 0) log += '\x1a';
  }
  return log;
}

TEST(ScannerEquivalence, SameResultsAsTheStraightforwardReading) {
  std::mt19937 random(20261222);
  std::uniform_int_distribution<std::size_t> chunk(1, 700);
  for (int round = 0; round < 300; ++round) {
    std::size_t pieces = round < 290 ? 50 + round * 10 : 60'000;  // the last cross 128 KiB
    std::string log = RandomLog(random, pieces);
    DoorTable fast;
    DoorTable plain;
    for (int k = 1; k <= kDoorCount; ++k) {
      std::string name = k % 9 == 0 ? "" : k % 13 == 0 ? "Q" : "Door" + std::to_string(k);
      fast.Door(k).name = plain.Door(k).name = name;
    }
    DateRange fast_dates;
    DateRange plain_dates;
    std::size_t reads = round % 3 == 0 ? SIZE_MAX : chunk(random);
    LineReader reader(MemorySource(log, reads), "log");
    ActivityLogScanner(reader, fast, fast_dates);
    ReferenceScan(log, plain, plain_dates);
    ASSERT_EQ(fast_dates.first, plain_dates.first) << "round " << round;
    ASSERT_EQ(fast_dates.last, plain_dates.last) << "round " << round;
    for (int k = 1; k <= kDoorCount; ++k) {
      ASSERT_EQ(fast.Door(k).count, plain.Door(k).count) << "round " << round << " door " << k;
    }
  }
}

}  // namespace
}  // namespace brelvik
