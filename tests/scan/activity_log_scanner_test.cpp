/*
 * Checks how a caller's log is turned into door counts and a first and last date. The text goes
 * from a MemorySource through a LineReader into ActivityLogScanner, which reads the log in that
 * one call and leaves its results in the DoorTable and DateRange it is given. Until a first date
 * is found only even lines are examined, and from then on every line, so many of the logs here
 * open with a filler line "x". Lines that are too long and logs with LF line ends must end in an
 * exception.
 */
#include "scan/activity_log_scanner.h"

#include <gtest/gtest.h>

#include <map>

#include "text/failure.h"
#include "text/text.h"
#include "support/memory_source.h"

namespace brelvik {
namespace {

// Doors 5, 6 and 8 have names of 0, 1 and 2 characters, on both sides of the shortest length that
// is counted. The others need ordinary names, since a door without one would never count.
DoorTable NamedDoors() {
  DoorTable doors;
  for (int k = 1; k <= kDoorCount; ++k) doors.Door(k).name = "Door " + std::to_string(k);
  doors.Door(5).name = "";
  doors.Door(6).name = "X";
  doors.Door(8).name = "XY";
  return doors;
}

// Holding only the doors above 0 lets one comparison of maps catch both a missing count and a
// count on the wrong door.
struct Scan {
  std::map<int, float> counts;  // doors with a count above 0
  std::string first;
  std::string last;
};

Scan ScanText(const std::string& log) {
  DoorTable doors = NamedDoors();
  DateRange dates;
  LineReader reader(MemorySource(log), "log");
  ActivityLogScanner(reader, doors, dates);
  Scan scan{{}, dates.first, dates.last};
  for (int k = 1; k <= kDoorCount; ++k) {
    if (doors.Door(k).count > 0) scan.counts[k] = doors.Door(k).count;
  }
  // The flag and the text must agree: the flag is set exactly when a first date has been stored.
  EXPECT_EQ(dates.first_date_found, !dates.first.empty());
  return scan;
}

const std::string kConnect = "Connected at 2400 bps on 09-28-92";

TEST(ActivityLogScanner, CountsAndDates) {
  struct Row {
    const char* what;
    std::string log;
    std::map<int, float> counts;
    std::string first;
    std::string last;
  } rows[] = {
      {"empty log", "", {}, "", ""},
      {"connection at line 2 sets both dates",
       "x\r\n" + kConnect + "\r\n",
       {},
       "09-28-92",
       "09-28-92"},
      {"connection at line 1 is passed over", kConnect + "\r\nx\r\n", {}, "", ""},
      {"door line at line 1 not counted", "DOOR #: 1 executed\r\nx\r\n", {}, "", ""},
      {"door line at line 2 counted", "x\r\nDOOR #: 1 executed\r\n", {{1, 1}}, "", ""},
      {"before the first date only even lines; after it every line",
       "DOOR #: 2 executed\r\n" + kConnect + "\r\nDOOR #: 3 executed\r\nDOOR #: 3 executed\r\n",
       {{3, 2}},
       "09-28-92",
       "09-28-92"},
      {"the connection line itself is tested for doors",
       "x\r\nDOOR #: 4 executed bps on 01-01-26\r\n",
       {{4, 1}},
       "01-01-26",
       "01-01-26"},
      {"doors 1 and 11 kept apart",
       "x\r\n" + kConnect +
           "\r\nDOOR #: 11 executed\r\nDOOR #: 1 executed\r\nDOOR #: 11 executed\r\n",
       {{1, 1}, {11, 2}},
       "09-28-92",
       "09-28-92"},
      {"01, lower case, two blanks, no blank after the number",
       "x\r\n" + kConnect +
           "\r\nDOOR #: 01 executed\r\ndoor #: 1 executed\r\nDOOR #:  1 executed\r\n"
           "DOOR #: 1executed\r\nDOOR #: 1 Executed\r\nDOOR #: 100 executed\r\n"
           "DOOR #: 81 executed\r\nDOOR #: 0 executed\r\n",
       {},
       "09-28-92",
       "09-28-92"},
      {"names of 0 and 1 character never counted, 2 are",
       "x\r\n" + kConnect +
           "\r\nDOOR #: 5 executed\r\nDOOR #: 6 executed\r\nDOOR #: 8 executed\r\n",
       {{8, 1}},
       "09-28-92",
       "09-28-92"},
      {"two door texts on one line, one text twice",
       "x\r\n" + kConnect +
           "\r\nDOOR #: 3 executed, DOOR #: 7 executed\r\nDOOR #: 3 executed DOOR #: 3 "
           "executed\r\n",
       {{3, 2}, {7, 1}},
       "09-28-92",
       "09-28-92"},
      {"door text at the very end and start of lines",
       "x\r\n" + kConnect + "\r\nDOOR #: 80 executed\r\nDOOR #: 79 executedDOOR #: 78 executed",
       {{78, 1}, {79, 1}, {80, 1}},
       "09-28-92",
       "09-28-92"},
      {"dates out of order: the last line wins",
       "x\r\nConnected at 2400 bps on 09-30-92\r\nConnected at 9600 bps on 09-01-92\r\n",
       {},
       "09-30-92",
       "09-01-92"},
      {"a blank after the year is no connection line",
       "x\r\nConnected at 2400 bps on 09-30-92 \r\n",
       {},
       "",
       ""},
      {"capital BPS is no connection line",
       "x\r\nConnected at 2400 BPS on 09-30-92\r\n",
       {},
       "",
       ""},
      {"odd log with one line: no dates, no counts", "DOOR #: 1 executed", {}, "", ""},
      {"odd log with the only connection line first",
       kConnect + "\r\nDOOR #: 2 executed\r\nDOOR #: 2 executed\r\n",
       {{2, 1}},
       "",
       ""},
      {"NULs between letters and before the line end: still connection lines",
       std::string("x\r\nCon\0nected at 2400 bps on 09-28-92\0\r\nDOOR\0 #: 2 executed\r\n"
                   "Connected at 9600 bps o\0n 10-01-93\0\0\r\nx\r\n",
                   102),
       {{2, 1}},
       "09-28-92",
       "10-01-93"},
      {"an odd log ends its pairs cleanly after dates are known",
       "x\r\n" + kConnect + "\r\nDOOR #: 2 executed",
       {{2, 1}},
       "09-28-92",
       "09-28-92"},
  };
  for (const Row& row : rows) {
    Scan scan = ScanText(row.log);
    EXPECT_EQ(scan.counts, row.counts) << row.what;
    EXPECT_EQ(scan.first, row.first) << row.what;
    EXPECT_EQ(scan.last, row.last) << row.what;
  }
}

// What decides is the text "bps on" and two digits at the very end. So "bps on99" passes with no
// date at all, while a blank after the year or a single digit fails.
TEST(ActivityLogScanner, AnyTwoDigitYearIsAConnectionLine) {
  struct Row {
    const char* line;
    bool connection;
  } rows[] = {
      {"Connected at 2400 bps on 01-01-00", true},
      {"Connected at 2400 bps on 01-01-26", true},
      {"Connected at 2400 bps on 01-01-91", true},
      {"Connected at 2400 bps on 01-01-99", true},
      {"Connected at 2400 bps on 01-01-99 ", false},
      {"Connected at 2400 bps on 01-01-9x", false},
      {"bps on99", true},
      {"bps on9", false},
      {"Connected 01-01-99", false},
  };
  for (const Row& row : rows) EXPECT_EQ(IsConnectionLine(row.line), row.connection) << row.line;
}

TEST(ActivityLogScanner, CountsStopGrowingAtSinglePrecision) {
  DoorTable doors = NamedDoors();
  // This is 2^24 - 1. The first door line brings it to 16,777,216; adding 1 to that gives
  // 16,777,217, which a float cannot hold and rounds back. Three lines thus raise the count by
  // one.
  doors.Door(1).count = 16'777'215.0f;
  DateRange dates;
  std::string log = "x\r\n" + kConnect + "\r\n";
  for (int i = 0; i < 3; ++i) log += "DOOR #: 1 executed\r\n";
  LineReader reader(MemorySource(log), "log");
  ActivityLogScanner(reader, doors, dates);
  EXPECT_EQ(doors.Door(1).count, 16'777'216.0f);
}

TEST(ActivityLogScanner, ALongLineAfterTheFirstDateFailsNamingItsLine) {
  std::string log = "x\r\n" + kConnect + "\r\n";
  for (int i = 0; i < 5000; ++i) log += "  DOOR #: 3 executed\r\n";
  std::string longest(kLineLimit, 'y');
  log += longest + "\r\n" + longest + "z\r\n";
  DoorTable doors = NamedDoors();
  DateRange dates;
  LineReader reader(MemorySource(log, 4096), "log");
  try {
    ActivityLogScanner(reader, doors, dates);
    FAIL() << "a line over the limit was read";
  } catch (const Failure& failure) {
    EXPECT_STREQ(failure.what(), "log: line 5004 is longer than 32766 bytes");
  }
  // The counts made before the failure stay in the caller's table; the exception does not undo
  // them.
  EXPECT_EQ(doors.Door(3).count, 5000);
}

TEST(ActivityLogScanner, ALongLineAtAPassedOverPositionStillFails) {
  DoorTable doors = NamedDoors();
  DateRange dates;
  LineReader reader(MemorySource(std::string(40'000, 'x') + "\r\nb\r\n"), "log");
  EXPECT_THROW(ActivityLogScanner(reader, doors, dates), Failure);
}

// A log saved with Unix line ends reads as one line: it fails once read, naming line 1,
// however long it is. One CR anywhere makes it a log of CR lines, read as ever.
TEST(ActivityLogScanner, ALogWithUnixLineEndsFails) {
  std::string long_log;
  // Read as one line, this is over the line limit too. The failure must still be the one about
  // line ends, which tells the user what is wrong with the log.
  while (long_log.size() < 40'000)
    long_log += "Connected at 2400 bps on 09-28-92\nDOOR #: 1 executed\n";
  struct Row {
    const char* what;
    std::string log;
    bool fails;
  } rows[] = {
      {"short", "x\nConnected at 2400 bps on 09-28-92\nDOOR #: 1 executed\n", true},
      {"longer than a line may be", long_log, true},
      {"ended by a Ctrl-Z", "a\nb\n\x1a\r\nDOOR #: 1 executed\r\n", true},
      {"NULs around", std::string("a\n\0b\n", 6), true},
      {"one line without a line feed", "Connected at 2400 bps on 09-28-92", false},
      {"a CR at its end", "a\nb\nc\r", false},
      {"an LF CR pair", "a\n\rb\n", false},
      {"CR LF lines", "a\r\nb\r\n", false},
  };
  // Reading stops at a Ctrl-Z, so the CR after it does not save that log. A line with neither CR
  // nor LF is just an unfinished last line and passes.
  for (const Row& row : rows) {
    DoorTable doors = NamedDoors();
    DateRange dates;
    LineReader reader(MemorySource(row.log, 4096), "log");
    // The message uses the reader's name "log", while Path() gives back the host path set here, so
    // the two must be kept apart.
    reader.SetHostPath("logs/activity.log");
    try {
      ActivityLogScanner(reader, doors, dates);
      // Reached only when nothing was thrown. A failure of another type is not caught below and
      // fails the test, so the long log cannot pass with the message about length.
      EXPECT_FALSE(row.fails) << row.what;
    } catch (const LineEndFailure& failure) {
      EXPECT_TRUE(row.fails) << row.what;
      EXPECT_STREQ(failure.what(),
                   "log: line 1 holds a line feed: its lines end in LF alone and must end in CR LF")
          << row.what;
      EXPECT_EQ(failure.Path(), "logs/activity.log");
    }
  }
}

}  // namespace
}  // namespace brelvik
