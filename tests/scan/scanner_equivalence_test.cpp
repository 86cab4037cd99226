// The scanner, with every kernel set this processor runs, against the plainest reading
// of the rules (reference_scan.h).
#include <gtest/gtest.h>

#include <random>

#include "scan/activity_log_scanner.h"
#include "scan/reference_scan.h"
#include "text/text.h"

namespace brelvik {
namespace {

// Logs full of what is hard: door texts and near misses, line ends of every kind, NUL
// bytes where runs of lines take them and where they do not, connection lines with odd
// endings, now and then a Ctrl-Z. With `connections` low, the first date comes late (or
// never) and the lines go in pairs for long.
std::string RandomLog(std::mt19937& random, std::size_t pieces, int connections) {
  using namespace std::string_view_literals;
  static const std::string_view kPieces[] = {
      "DOOR #: "sv, "DOOR #: "sv, " executed"sv, " executed"sv, "1"sv, "7"sv, "11"sv, "80"sv,
      "81"sv, "0"sv, "01"sv, "\r\n"sv, "\r\n"sv, "\r\n"sv, "\r"sv, "\n"sv, "\n\r"sv, "\r\r"sv,
      "\0"sv, "\0\r\n"sv, "\0\0\r"sv, "DOOR #:"sv, "DOOR # "sv, "door #: "sv, " "sv, "xx"sv,
      "D"sv, "DOOR"sv, "\xb3\xc4"sv, "-26"sv, "bps"sv,
  };
  static const std::string_view kConnections[] = {
      "bps on"sv, " on 03-14-97"sv, "Connected at 14400 bps on 12-31-99"sv,
      "Connected at 14400 bps on 12-31-99\0\r\n"sv,
  };
  std::uniform_int_distribution<std::size_t> pick(0, std::size(kPieces) - 1);
  std::uniform_int_distribution<std::size_t> connection(0, std::size(kConnections) - 1);
  std::uniform_int_distribution<int> rare(0, 2000);
  std::uniform_int_distribution<int> percent(0, 999);
  std::string log;
  for (std::size_t i = 0; i < pieces; ++i) {
    log += percent(random) < connections ? kConnections[connection(random)] : kPieces[pick(random)];
    if (rare(random) == 0) log += '\x1a';
  }
  return log;
}

TEST(ScannerEquivalence, SameResultsAsTheStraightforwardReading) {
  std::mt19937 random(20261222);
  std::uniform_int_distribution<std::size_t> chunk(1, 700);
  for (int round = 0; round < 300; ++round) {
    std::size_t pieces = round < 290 ? 50 + round * 10 : 60'000;  // the last cross 128 KiB
    const int connections = round % 4 == 0 ? 1 : round % 4 == 1 ? 10 : 100;
    std::string log = RandomLog(random, pieces, connections);
    DoorTable plain;
    for (int k = 1; k <= kDoorCount; ++k) {
      plain.Door(k).name = k % 9 == 0 ? "" : k % 13 == 0 ? "Q" : "Door" + std::to_string(k);
    }
    DoorTable fast = plain;
    DateRange plain_dates;
    reference::ReferenceScan(log, plain, plain_dates);
    std::size_t reads = round % 3 == 0 ? SIZE_MAX : chunk(random);
    for (const ByteKernels* kernels : RunnableKernels()) {
      DoorTable doors = fast;
      DateRange dates;
      LineReader reader(MemorySource(log, reads), "log", *kernels);
      ActivityLogScanner(reader, doors, dates);
      const std::string where = std::string(kernels->name) + ", round " + std::to_string(round);
      ASSERT_EQ(dates.first, plain_dates.first) << where;
      ASSERT_EQ(dates.last, plain_dates.last) << where;
      ASSERT_EQ(dates.first_date_found, plain_dates.first_date_found) << where;
      for (int k = 1; k <= kDoorCount; ++k) {
        ASSERT_EQ(doors.Door(k).count, plain.Door(k).count) << where << ", door " << k;
      }
    }
  }
}

// The shapes of log that old boards leave, each long enough for many runs: the scan must
// give what the plain reading gives with every kernel set.
TEST(ScannerEquivalence, EveryShapeOfLog) {
  struct Shape {
    const char* what;
    std::string end;      // what ends each line
    std::string inside;   // what stands inside each line
    bool connections;
  } shapes[] = {
      {"plain CR LF", "\r\n", "", true},
      {"lone CR", "\r", "", true},
      {"NUL before every line end", std::string("\0\r\n", 3), "", true},
      {"LF CR inside lines", "\r\n", "\n\r", true},
      {"no connection line", "\r\n", "", false},
      {"blank line after each", "\r\n\r\n", "", true},
  };
  std::mt19937 random(1992);
  for (const Shape& shape : shapes) {
    std::string log;
    while (log.size() < 300'000) {
      const unsigned roll = random() % 8;
      if (roll == 0 && shape.connections) {
        log += "Connected at 2400 bps on 09-" + std::to_string(10 + random() % 18) + "-92";
      } else if (roll < 4) {
        log += "  DOOR #: " + std::to_string(random() % 85) + shape.inside + " executed";
      } else {
        log += "  12:00 JOHN SMITH read " + shape.inside + std::to_string(random() % 500) + " messages";
      }
      log += shape.end;
    }
    DoorTable plain;
    for (int k = 1; k <= kDoorCount; ++k) plain.Door(k).name = "Door" + std::to_string(k);
    DoorTable names = plain;
    DateRange plain_dates;
    reference::ReferenceScan(log, plain, plain_dates);
    for (const ByteKernels* kernels : RunnableKernels()) {
      DoorTable doors = names;
      DateRange dates;
      LineReader reader(MemorySource(log), "log", *kernels);
      ActivityLogScanner(reader, doors, dates);
      ASSERT_EQ(dates.first, plain_dates.first) << shape.what << ", " << kernels->name;
      ASSERT_EQ(dates.last, plain_dates.last) << shape.what << ", " << kernels->name;
      for (int k = 1; k <= kDoorCount; ++k) {
        ASSERT_EQ(doors.Door(k).count, plain.Door(k).count) << shape.what << ", " << kernels->name << ", door " << k;
      }
    }
  }
}

}  // namespace
}  // namespace brelvik
