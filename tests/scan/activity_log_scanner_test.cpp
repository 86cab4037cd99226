/*
 * Scans logs held in memory and checks the door counts, the first and last dates and the failures
 * that come out. Most tests fill a door table, wrap the log text in a line reader and run the
 * scanner, which writes its results into the table and the date range it is given. Two helpers do
 * this, one returning the results and one the text of a line-end failure. The line-end tests
 * repeat each log with several read sizes, because the outcome must not depend on where a read
 * cuts the text.
 */
#include "scan/activity_log_scanner.h"

#include <gtest/gtest.h>

#include <map>

#include "text/failure.h"
#include "text/text.h"
#include "support/memory_source.h"

namespace brelvik {
namespace {

// Gives every door a name that can be counted, then sets three to the edges of the name rule:
// lengths 0 and 1 are never counted, length 2 is. Doors are numbered from 1 to kDoorCount
// inclusive.
DoorTable NamedDoors() {
  DoorTable doors;
  for (int k = 1; k <= kDoorCount; ++k) doors.Door(k).name = "Door " + std::to_string(k);
  doors.Door(5).name = "";
  doors.Door(6).name = "X";
  doors.Door(8).name = "XY";
  return doors;
}

// The outcome in a form that compares whole: as the map leaves out doors at zero, a stray count
// for any door makes it differ from the expected one.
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
  // The flag and the text must agree: a date is marked as found exactly when the first date is not
  // empty.
  EXPECT_EQ(dates.first_date_found, !dates.first.empty());
  return scan;
}

// The line-end failure of a scan of `log` read `chunk` bytes at a time, or "" when it
// reads the log; the failure names the log's host path.
std::string LineEndFailureOf(const std::string& log, std::size_t chunk) {
  DoorTable doors = NamedDoors();
  DateRange dates;
  LineReader reader(MemorySource(log, chunk), "log");
  // Set before the scan, since the failure carries this path while its message goes on using the
  // short name "log".
  reader.SetHostPath("logs/activity.log");
  // Only a line-end failure is turned into text. Any other exception leaves the helper and fails
  // the test that called it.
  try {
    ActivityLogScanner(reader, doors, dates);
    return "";
  } catch (const LineEndFailure& failure) {
    EXPECT_EQ(failure.Path(), "logs/activity.log");
    return failure.what();
  }
}

// Has no line end of its own, so each test can add the one it is about.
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

// The rows show how little the test asks for: "bps on" somewhere and two digits as the last
// characters. "bps on99" passes with nothing between them, while "bps on9" ends in a letter and a
// digit and does not.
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

// A float holds whole numbers exactly up to 2^24 = 16,777,216. The first door line brings the
// count there; for the next two the sum 16,777,217 cannot be held and rounds back, so the count
// stays put.
TEST(ActivityLogScanner, CountsStopGrowingAtSinglePrecision) {
  DoorTable doors = NamedDoors();
  doors.Door(1).count = 16'777'215.0f;
  DateRange dates;
  std::string log = "x\r\n" + kConnect + "\r\n";
  for (int i = 0; i < 3; ++i) log += "DOOR #: 1 executed\r\n";
  LineReader reader(MemorySource(log), "log");
  ActivityLogScanner(reader, doors, dates);
  EXPECT_EQ(doors.Door(1).count, 16'777'216.0f);
}

// Two opening lines and 5000 door lines make 5002, so the line of exactly kLineLimit bytes is 5003
// and passes, and the one a byte longer is 5004 and fails. Reads of 4096 bytes make both span
// several reads.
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
  // Counts made before the failure remain in the caller's table; a scan that throws does not undo
  // them.
  EXPECT_EQ(doors.Door(3).count, 5000);
}

TEST(ActivityLogScanner, ALongLineAtAPassedOverPositionStillFails) {
  DoorTable doors = NamedDoors();
  DateRange dates;
  LineReader reader(MemorySource(std::string(40'000, 'x') + "\r\nb\r\n"), "log");
  EXPECT_THROW(ActivityLogScanner(reader, doors, dates), Failure);
}

// The bytes after a log's last line end (the whole log if it has none) that hold a line
// feed are lines the board wrote with Unix line ends, which merge into the last line: the
// log fails once read, naming that line, however long it is. Line feeds inside earlier
// lines keep the reading of the line-end rules.
TEST(ActivityLogScanner, ALastLineHoldingALineFeedFails) {
  // Without a CR this is all one line of over 40,000 bytes. The failure must name the line feeds,
  // not the length.
  std::string long_log;
  while (long_log.size() < 40'000)
    long_log += "Connected at 2400 bps on 09-28-92\nDOOR #: 1 executed\n";
  std::string many;  // enough CR LF lines for runs of them, and LF lines after
  for (int i = 0; many.size() < 300'000; ++i) many += "  DOOR #: 1 executed\r\n";
  // Each line is 22 bytes: two blanks, 18 characters of door text and CR LF. The LF lines that
  // follow merge into the line after these, hence many_lines + 1 in the table.
  const std::size_t many_lines = many.size() / 22;
  struct Row {
    const char* what;
    std::string log;
    std::size_t fails_at;  // 0: read as ever
  } rows[] = {
      {"short", "x\nConnected at 2400 bps on 09-28-92\nDOOR #: 1 executed\n", 1},
      {"longer than a line may be", long_log, 1},
      {"ended by a Ctrl-Z", "a\nb\n\x1a\r\nDOOR #: 1 executed\r\n", 1},
      {"NULs around", std::string("a\n\0b\n", 6), 1},
      {"an LF CR pair", "a\n\rb\n", 1},
      {"LF lines after CR LF ones",
       "x\r\nConnected at 2400 bps on 09-28-92\r\nDOOR #: 1 executed\r\nDOOR #: 1 executed\n"
       "Connected at 2400 bps on 09-29-92\n",
       4},
      {"LF lines after CR LF ones, longer than a line may be", "x\r\ny\r\n" + long_log, 3},
      {"LF lines after many CR LF ones", many + "DOOR #: 1 executed\nDOOR #: 1 executed\n",
       many_lines + 1},
      {"a lone LF after the last CR LF", "a\r\nb\r\n\n", 3},
      {"an LF CR pair at the end", "a\r\nb\n\r", 2},
      {"one line without a line feed", "Connected at 2400 bps on 09-28-92", 0},
      {"line feeds before a CR at its end", "x\r\n" + kConnect + "\r\na\nb\nc\r", 0},
      {"a line feed inside an earlier line", "x\r\n" + kConnect + "\r\nb\nc\r\nd\r\n", 0},
      {"CR LF lines", "a\r\nb\r\n", 0},
      {"CR CR LF lines", "x\r\n" + kConnect + "\r\r\nb\r\r\n", 0},
  };
  for (const Row& row : rows) {
    for (std::size_t chunk : {std::size_t{4096}, SIZE_MAX}) {
      const std::string expected = row.fails_at == 0 ? ""
                                                     : "log: line " + std::to_string(row.fails_at) +
                                                           " holds a line feed: lines that end in "
                                                           "LF alone must end in CR LF";
      EXPECT_EQ(LineEndFailureOf(row.log, chunk), expected) << row.what;
    }
  }
}

// A log that gives no date fails when its line ends went wrong, in bulk or one line at a
// time, whatever pieces it is read in: it would give bulletins with no dates and next to
// no counts. One whose line ends are right, or that gives a date, is read.
TEST(ActivityLogScanner, ALogWithNoDateFailsWhenItsLineEndsWentWrong) {
  // The two messages are kept apart because a log may have both faults; the row for that joins the
  // second to the first.
  const std::string cr_cr_lf =
      "log: no connection line was examined, as its lines end in CR CR LF, as after converting "
      "it twice, so every second line is empty";
  const std::string line_feeds =
      "log: no connection line was examined, as some of its lines hold line feeds, which end no "
      "line";
  std::string twice;
  while (twice.size() < 200'000) twice += kConnect + "\r\r\n";
  std::string lone_crs;  // runs that end in a lone CR, now and then before CR LF
  // The CR CR LF comes at 0, 997, 1994 and so on, so it is rare and far apart among lines that end
  // in a lone CR.
  for (int i = 0; lone_crs.size() < 200'000; ++i) lone_crs += i % 997 == 0 ? "a\r\r\n" : "ab\r";
  std::string right(200'000, 'y');
  // Overwrites two letters at a time, so the length stays the same: the first pair lands on
  // positions 39 and 40, the next on 80 and 81, making lines of 39 letters and CR LF.
  for (std::size_t at = 40; at < right.size(); at += 41) right.replace(at - 1, 2, "\r\n");
  struct Row {
    const char* what;
    std::string log;
    std::string fails;  // empty: read
  } rows[] = {
      {"converted twice", twice, cr_cr_lf},
      {"converted twice, short", kConnect + "\r\r\n", cr_cr_lf},
      {"converted twice, the last line read alone", "a\r\r\nb", cr_cr_lf},
      {"lone CRs, and CR CR LF now and then", lone_crs, cr_cr_lf},
      {"a CR CR LF whose first CR ends no line", "a\n\r\r\nb\r\n", line_feeds},
      {"line feeds inside lines", "a\n" + kConnect + "\r\nb\r\n", line_feeds},
      {"a line feed first", "\nab\r\n", line_feeds},
      {"a line feed after a NUL after a CR", std::string("ab\r\0\ncd\r\n", 9), line_feeds},
      {"both", "a\nb\r\r\nc\r\n", cr_cr_lf + ", and some of its lines hold line feeds, which end "
                                             "no line"},
      {"CR LF, no connection line", "a\r\nb\r\nc\r\n\r\n", ""},
      {"CR LF, no connection line, long", right, ""},
      {"lone CRs with an empty line", "a\r\rb\r\n", ""},
      {"a date found", "x\r\n" + kConnect + "\r\r\na\nb\r\n", ""},
      {"went wrong after a Ctrl-Z", "a\r\nb\r\n\x1a\r\r\nc\nd\r\n", ""},
  };
  for (const Row& row : rows) {
    // One byte at a time splits every line end; 4093, a prime, makes the cuts drift through the
    // repeated lines instead of falling at the same place in each.
    for (std::size_t chunk : {std::size_t{1}, std::size_t{4093}, SIZE_MAX}) {
      EXPECT_EQ(LineEndFailureOf(row.log, chunk), row.fails)
          << row.what << ", read " << chunk << " at a time";
    }
  }
  // One CR CR LF among lines that end in a lone CR, wherever the reads cut it: a run may
  // end in its first CR before the CR LF is read.
  for (std::size_t chunk : {std::size_t{5}, std::size_t{7}}) {
    // Each line before is 3 bytes, which shifts the CR CR LF against the reads until every cut has
    // occurred. With one line before and reads of 5, the first read is "ab\ra\r" and ends between
    // the two CRs.
    for (int before = 0; before < 12; ++before) {
      std::string log;
      for (int i = 0; i < before; ++i) log += "ab\r";
      log += "a\r\r\n";
      // More lines follow, so the fault has to be remembered over many later reads until the log
      // ends without a date.
      for (int i = 0; i < 50; ++i) log += "ab\r";
      EXPECT_EQ(LineEndFailureOf(log, chunk), cr_cr_lf)
          << before << " lines before, read " << chunk << " at a time";
    }
  }
}

}  // namespace
}  // namespace brelvik
