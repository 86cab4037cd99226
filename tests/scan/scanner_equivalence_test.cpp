// The scanner, with every kernel tested here (scan/tested_kernels.h), against the
// plainest reading of the rules (scan/reference_scan.h).
#include <gtest/gtest.h>

#include <random>
#include <string_view>
#include <vector>

#include "scan/activity_log_scanner.h"
#include "scan/kernel_check.h"
#include "scan/reference_scan.h"
#include "text/failure.h"
#include "text/text.h"
#include "support/memory_source.h"

namespace brelvik {
namespace {

using testing::ReferenceScan;

class ScannerEquivalence : public testing::KernelTest {
 protected:
  // The scan of `log` with this kernel, read `reads` bytes at a time, fails where the
  // plainest reading does and for the same reason (a last line that holds a line feed,
  // once the whole log is read; line ends gone wrong in a log that gave no date), and
  // gives the same dates and the same count for every door. `end` gets how the plainest
  // reading ended.
  void ExpectSameAsReference(const std::string& log, const DoorTable& names, std::size_t reads,
                             const std::string& where, testing::ScanEnd* end = nullptr) {
    DoorTable plain = names;
    DateRange plain_dates;
    const testing::ScanEnd plain_end = ReferenceScan(log, plain, plain_dates);
    if (end != nullptr) *end = plain_end;
    DoorTable doors = names;
    DateRange dates;
    LineReader reader(MemorySource(log, reads), "log");
    testing::ScanEnd scan_end;
    try {
      ActivityLogScanner(reader, doors, dates, Kernels());
    } catch (const LineEndFailure& failure) {
      scan_end = testing::ScanEndOf(failure);
    }
    ASSERT_EQ(scan_end, plain_end) << where;
    ASSERT_EQ(dates.first, plain_dates.first) << where;
    ASSERT_EQ(dates.last, plain_dates.last) << where;
    for (int k = 1; k <= kDoorCount; ++k) {
      ASSERT_EQ(doors.Door(k).count, plain.Door(k).count) << where << ", door " << k;
    }
  }
};

INSTANTIATE_KERNEL_TESTS(ScannerEquivalence);

TEST(Equivalence, EveryKernelThisMachineMustTestIsTested) { testing::ExpectEveryKernelTested(); }

// The reference's own search, as the rules define it: a door text must not be found
// inside a longer door number.
TEST(Equivalence, TheReferenceSearchIsTheRulesOwn) {
  using testing::FindText;
  EXPECT_EQ(FindText("DOOR #: 11 executed", "DOOR #: 1 executed"), 0u);
  EXPECT_EQ(FindText("x DOOR #: 1 executed", "DOOR #: 1 executed"), 3u);
  EXPECT_EQ(FindText("", ""), 0u);
  EXPECT_EQ(FindText("", "a"), 0u);
  EXPECT_EQ(FindText("abc", ""), 1u);
  EXPECT_EQ(FindText("abc", "C"), 0u);
}

// Every door named "DoorK"; with `blanks` every ninth not at all, with `shorts` every
// thirteenth too short to count ("Q").
DoorTable Names(bool blanks, bool shorts) {
  DoorTable names;
  for (int k = 1; k <= kDoorCount; ++k) {
    names.Door(k).name = blanks && k % 9 == 0   ? ""
                         : shorts && k % 13 == 0 ? "Q"
                                                 : "Door" + std::to_string(k);
  }
  return names;
}

// Logs full of what is hard: door texts and near misses, line ends of every kind, NUL
// bytes, connection lines with odd endings, now and then a Ctrl-Z.
std::string RandomPieces(std::mt19937& random, std::size_t pieces) {
  // Repeats weight the draw: "\r\n" holds 3 of the 31 slots, so lines stay fairly short. Slot 21
  // marks the NUL byte, which appending a C string cannot carry; a piece added or removed before
  // it must move the 21 tested below as well.
  static const char* const kPieces[] = {
      "DOOR #: ",  "DOOR #: ", " executed",
      " executed", "bps on",   " on 03-14-97",
      "-26",       "1",        "7",
      "11",        "80",       "81",
      "0",         "01",       "\r\n",
      "\r\n",      "\r\n",     "\r",
      "\n",        "\n\r",     "\r\r",
      "",          "DOOR #:",  "DOOR # ",
      "door #: ",  " ",        "Connected at 14400 bps on 12-31-99",
      "xx",        "D",        "DOOR",
      "\xb3\xc4",
  };
  // Both bounds are inclusive, hence the size less one; the full size could index one past the
  // table.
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
    // Kept rare, one chance in 2,001 a piece, because the reference reads nothing after the first
    // one; a log of 3,000 pieces gets one or two on average.
    if (rare(random) == 0) log += '\x1a';
  }
  return log;
}

// Stretches of whole lines of one shape each, as boards write them, long enough that
// the bulk reading meets whole blocks of each, with the seams between them.
std::string RandomShapes(std::mt19937& random, std::size_t lines) {
  static const char* const kTexts[] = {
      "Connected at 2400 bps on 09-28-92",
      "Connected at 9600 bps on 10-01-93 (ARQ)",
      "  DOOR #: 7 executed",
      "  DOOR #: 12 executed by DOOR #: 12 executed",
      "  DOOR #: 80 executed",
      "  DOOR #: 3 executed DOOR #: 5 executed",
      "  12:30 JOHN SMITH read 12 messages",
      "  posted to All in conference 108",
      "",
      "bps on 00",
      "DOOR #: 81 executed",
  };
  static const std::string kEnds[] = {
      "\r\n",
      "\r",
      std::string("\0\r\n", 3),
      "\r\n\r\n",
      std::string("\r\0\n", 3),
      std::string("\n\0\r\r\n", 5),
      "\n\r\r\n",
      "\r\r\n",
  };
  std::uniform_int_distribution<std::size_t> text(0, std::size(kTexts) - 1);
  std::uniform_int_distribution<std::size_t> end(0, std::size(kEnds) - 1);
  std::uniform_int_distribution<int> roll(0, 99);
  std::string log;
  std::size_t shape = end(random);
  for (std::size_t i = 0; i < lines; ++i) {
    if (roll(random) < 2) shape = end(random);
    std::string line = kTexts[text(random)];
    const int odd = roll(random);
    if (odd < 3)
      line.insert(2 % (line.size() + 1), "\n\r");  // an LF CR pair inside
    else if (odd < 5)
      line.insert(line.size() / 2, std::string(1, '\0'));  // a NUL inside the text
    else if (odd < 6)
      line.insert(0, std::string(200, '\0'));  // a crash's padding
    else if (odd < 7)
      line += std::string(70, 'x');  // longer than a block
    log += line;
    log += kEnds[roll(random) < 90 ? shape : end(random)];
  }
  // Now and then LF lines after the last line end (or a Ctrl-Z before them).
  if (roll(random) < 10) log += '\x1a';
  if (roll(random) < 15) log += roll(random) < 50 ? "  DOOR #: 7 executed\n" : "x\nbps on 01\n\r";
  return log;
}

TEST_P(ScannerEquivalence, SameResultsAsTheStraightforwardReading) {
  std::mt19937 random(20261222);
  std::uniform_int_distribution<std::size_t> chunk(1, 700);
  const DoorTable names = Names(true, true);
  for (int round = 0; round < 300; ++round) {
    std::string log = round % 2 == 0
                          ? RandomShapes(random, 20 + static_cast<std::size_t>(round) * 5)
                          : RandomPieces(random, 50 + static_cast<std::size_t>(round) * 10);
    if (round >= 296) log = RandomShapes(random, 6'000);  // the last cross 128 KiB
    const std::size_t reads = round % 3 == 0 ? SIZE_MAX : chunk(random);
    ASSERT_NO_FATAL_FAILURE(ExpectSameAsReference(log, names, reads, "round " + std::to_string(round)));
  }
}

// Logs whose connection lines are rare (the first date comes late, or never): the lines
// go in pairs, the second of each examined, across many reads and many bulk runs. NUL
// bytes stand where runs take them (before a line's CR) and where they do not.
std::string RareConnections(std::mt19937& random, std::size_t pieces, int per_mille) {
  using namespace std::string_view_literals;
  // String views with a known length let NULs stand in the table itself, with no special slot. No
  // piece here has an "n", so "bps on" can come only with the help of kConnections.
  static const std::string_view kPieces[] = {
      "DOOR #: "sv, "DOOR #: "sv, " executed"sv, " executed"sv, "1"sv,    "7"sv,      "11"sv,
      "80"sv,       "81"sv,       "0"sv,         "01"sv,        "\r\n"sv, "\r\n"sv,   "\r\n"sv,
      "\r"sv,       "\n"sv,       "\n\r"sv,      "\r\r"sv,      "\0"sv,   "\0\r\n"sv, "\0\0\r"sv,
      "DOOR #:"sv,  "door #: "sv, " "sv,         "xx"sv,        "bps"sv,  "-26"sv,
  };
  static const std::string_view kConnections[] = {
      "bps on"sv,
      " on 03-14-97"sv,
      "Connected at 14400 bps on 12-31-99"sv,
      "Connected at 14400 bps on 12-31-99\0\r\n"sv,
  };
  std::uniform_int_distribution<std::size_t> pick(0, std::size(kPieces) - 1);
  std::uniform_int_distribution<std::size_t> connection(0, std::size(kConnections) - 1);
  std::uniform_int_distribution<int> roll(0, 999);
  std::string log;
  for (std::size_t i = 0; i < pieces; ++i) {
    // With per_mille 0 no connection piece is drawn and the first date is never found; with 1, a
    // log of 3,500 pieces gets three or four.
    log += roll(random) < per_mille ? kConnections[connection(random)] : kPieces[pick(random)];
  }
  return log;
}

TEST_P(ScannerEquivalence, LinesInPairsForLong) {
  std::mt19937 random(19920928);
  std::uniform_int_distribution<std::size_t> chunk(1, 5000);
  const DoorTable names = Names(false, true);
  for (int round = 0; round < 30; ++round) {
    const std::string log = RareConnections(random, 2'000 + static_cast<std::size_t>(round) * 1'500,
                                            round % 2 == 0 ? 0 : 1);
    const std::size_t reads = round % 3 == 0 ? SIZE_MAX : chunk(random);
    ASSERT_NO_FATAL_FAILURE(ExpectSameAsReference(log, names, reads, "round " + std::to_string(round)));
  }
}

// Each shape that old boards leave, whole, over several reads of the buffer.
TEST_P(ScannerEquivalence, EveryShapeOfLogWhole) {
  struct Shape {
    const char* what;
    std::string end;     // what ends each line
    std::string inside;  // what stands inside each door and event line
    bool connections;
    bool read;  // else it fails: its last line holds LF, or it gives no date (every
                // second line empty) and its line ends went wrong
  } shapes[] = {
      {"plain CR LF", "\r\n", "", true, true},
      {"lone CR", "\r", "", true, true},
      {"a NUL before every line end", std::string("\0\r\n", 3), "", true, true},
      {"an LF CR pair inside lines", "\r\n", "\n\r", true, true},
      {"no connection line", "\r\n", "", false, true},
      {"no connection line, an LF CR pair inside lines", "\r\n", "\n\r", false, false},
      {"a blank line after each", "\r\n\r\n", "", true, true},
      {"converted twice", "\r\r\n", "", true, false},
      {"LF lines after CR LF ones", "\r\n", "", true, false},
      {"an LF inside lines", "\r\n", "\n", true, true},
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
        log += "  12:00 JOHN SMITH read " + shape.inside + std::to_string(random() % 500) +
               " messages";
      }
      log += shape.end;
    }
    // The board's software changed: a night of lines with Unix line ends after the rest.
    const bool appended = std::string_view(shape.what) == "LF lines after CR LF ones";
    for (int i = 0; appended && i < 2'000; ++i) {
      log += i % 7 == 0 ? "Connected at 2400 bps on 09-29-92\n" : "  DOOR #: 3 executed\n";
    }
    testing::ScanEnd end;
    ASSERT_NO_FATAL_FAILURE(
        ExpectSameAsReference(log, Names(false, false), SIZE_MAX, shape.what, &end));
    EXPECT_EQ(end.read, shape.read) << shape.what;
  }
}

// The crafted shapes, possible if far from a busy board's, that the bulk reading must
// not leave to be read a line at a time, each after one examined connection line.
TEST_P(ScannerEquivalence, CraftedShapesWhole) {
  std::string hash_nul;
  for (int i = 0; i < 20; ++i) hash_nul += std::string("#\0", 2);
  const struct {
    const char* what;
    std::string line;
  } shapes[] = {
      {"lines dense with #", std::string(40, '#') + "\r\n"},
      {"# and NUL alternating", hash_nul + "\r\n"},
      {"lines of b ending in two digits", std::string(38, 'b') + "92\r\n"},
      {"lone CRs", "\r"},
      {"empty lines", "\r\n"},
      {"a NUL between letters", std::string("  12:00 JO\0HN SMITH read 7 messages\r\n", 38)},
      {"near misses of a door text", "DOOR #:DOOR #: 1DOOR #: 7 executeDOOR #: 12 executed#:\r\n"},
      {"near misses of a connection", "bps o bps on 9 bp bps on 12-31-9x bps on\r\n"},
  };
  std::mt19937 random(1993);
  for (const auto& shape : shapes) {
    std::string log = "x\r\nConnected at 2400 bps on 09-28-92\r\n";
    for (int i = 0; log.size() < 200'000; ++i) {
      if (i % 64 == 63) log += "  DOOR #: " + std::to_string(random() % 85) + " executed\r\n";
      if (i % 1000 == 999)
        log += "Connected at 2400 bps on 09-" + std::to_string(10 + random() % 18) + "-93\r\n";
      log += shape.line;
    }
    for (std::size_t reads : {SIZE_MAX, std::size_t{4099}}) {
      ASSERT_NO_FATAL_FAILURE(ExpectSameAsReference(log, Names(false, false), reads, shape.what));
    }
  }
}

}  // namespace
}  // namespace brelvik
