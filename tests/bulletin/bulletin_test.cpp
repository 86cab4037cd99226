/*
 * Pins the usage cells and both bulletins down to the byte. Cells are tested on a door table
 * alone; the bulletins go through WriteBoth, which fills the cells and runs both writers on one
 * board. Two tests spell out a whole expected bulletin, and the others check lengths over many
 * boards and the title with its parts left empty.
 */
#include <gtest/gtest.h>

#include "bulletin/bulletin_fixture.h"
#include "bulletin/usage_cells.h"
#include "support/bulletin_sizes.h"

namespace brelvik {
namespace {

using testing::Board;
using testing::WriteBoth;

std::string Repeat(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// The cell is the start of the count's text without its sign position, cut to four characters even
// inside an exponent: 10,000,000 reads 1E+07 and leaves 1E+0, and 12,345,678 reads 1.234568E+07
// and leaves 1.23. A name made of blanks still counts as a name.
TEST(UsageCells, CountTextCutOrPaddedToFour) {
  struct Row {
    std::string name;
    float count;
    std::string cell;
  } rows[] = {
      {"Door", 0, "0   "},          {"Door", 7, "7   "},
      {"Door", 42, "42  "},         {"Door", 365, "365 "},
      {"Door", 1234, "1234"},       {"Door", 12345, "1234"},
      {"Door", 250000, "2500"},     {"Door", 10'000'000, "1E+0"},
      {"Door", 12'345'678, "1.23"}, {"Door", 16'777'216, "1.67"},
      {"   ", 3, "3   "},           {"X", 0, "0   "},
      {"", 9, "    "},  // no name: blanks, never NUL bytes
  };
  for (const Row& row : rows) {
    DoorTable doors;
    doors.Door(1).name = row.name;
    doors.Door(1).count = row.count;
    FillUsageCells(doors);
    EXPECT_EQ(doors.Door(1).usage_cell.Text(), row.cell) << row.count;
    // Door 2 was given no name, so its cell must come out as blanks.
    EXPECT_EQ(doors.Door(2).usage_cell.Text(), "    ");
  }
}

TEST(PlainBulletin, ByteForByte) {
  Board board;
  // Door 3 has no name, which drops its whole row, door 4 included. Door 5 has no partner, so the
  // right half of its row is blanks up to the full width.
  board.doors = {"Trade Wars", "L.O.R.D.", "", "Hidden", "Barren Realms"};
  board.counts = {7, 1234, 5, 9, 12345};
  testing::Bulletins out = WriteBoth(board);
  // Box-drawing bytes of code page 437. Each rule is 1 + 35 + 1 + 35 + 1 = 73 characters wide, and
  // the heading cell below is 35 to match.
  const std::string top = "\xda" + Repeat("\xc4", 35) + "\xc2" + Repeat("\xc4", 35) + "\xbf";
  const std::string bottom = "\xc0" + Repeat("\xc4", 35) + "\xc1" + Repeat("\xc4", 35) + "\xd9";
  const std::string cell = "        DOOR PROGRAM         USAGE ";
  const std::string expected =
      "\r\n"
      "  The Board - Door Usage 01-02-93 to 12-31-99\r\n" +
      top + "\r\n\xb3" + cell + "\xb3" + cell + "\xb3\r\n" + bottom + "\r\n" +
      "  Trade Wars                   7      L.O.R.D.                     1234 \r\n"
      "  Barren Realms                1234                                     \r\n" +
      " " + Repeat("\xc4", 71) + "\r\n" +
      "  Brelvik (V 1.00)\r\n"
      "\r\n";
  EXPECT_EQ(out.plain, expected) << testing::DescribeDifference(expected, out.plain);
}

TEST(AnsiBulletin, ByteForByte) {
  Board board;
  // Doors 1 and 3 are both unnamed, yet the first row is written with a blank left half and the
  // second is left out. The two bulletins differ here: the plain one has no such exception for its
  // first row.
  board.doors = {"", "Two", "", "Four", "Five"};
  board.counts = {0, 7, 0, 1, 42};
  testing::Bulletins out = WriteBoth(board);
  const std::string esc = "\x1b[";
  const std::string heading = "       DOOR PROGRAM          USAGE ";
  // Pads to the 25 columns of a name; the subtraction is unsigned, so the text must not be longer
  // than that.
  auto name = [](std::string text) { return text + std::string(25 - text.size(), ' '); };
  // Each row starts by moving the cursor to its own screen row, so a row that is left out leaves a
  // gap and does not pull the later ones up.
  auto row = [&](int r, const std::string& left, const std::string& left_cell,
                 const std::string& right, const std::string& right_cell) {
    return esc + std::to_string(r) + "H   " + esc + "0;36m" + name(left) + "    " + esc +
           "1;37m" + left_cell + "  " + esc + "0;31m " + esc + "0;36m" + name(right) + "    " +
           esc + "1;37m" + right_cell + " " + esc + "0;31m \r\n";
  };
  const std::string expected =
      esc + "40m" + esc + "2J" + esc + "1C" + esc + "0;1;33m The Board - Door Usage 01-02-93 to 12-31-99\r\n" +
      esc + "2H " + esc + "0;31m\xda" + Repeat("\xc4", 35) + "\xc2" + Repeat("\xc4", 35) + "\xbf\r\n" +
      esc + "3H \xb3" + esc + "1;37;41m" + heading + esc + "0;31m\xb3" + esc + "1;37;41m" + heading +
      esc + "0;31m\xb3\r\n" +
      esc + "4H \xc0" + Repeat("\xc4", 35) + "\xc1" + Repeat("\xc4", 35) + "\xd9\r\n" +
      row(5, "", "    ", "Two", "7   ") +  // row 5 has no test
      row(7, "Five", "42  ", "", "    ") +  // row 6 left out: door 3 has no name
      esc + "0;31m  " + Repeat("\xc4", 71) + "\r\n" +
      esc + "0m   Brelvik (V 1.00)\r\n"
      "\r\n";
  EXPECT_EQ(out.ansi, expected) << testing::DescribeDifference(expected, out.ansi);
}

TEST(Bulletins, SizesFollowTheLayoutFormulas) {
  // Two doors go in a row, so 5 doors need 3 rows. With no doors the plain bulletin has none, and
  // the ANSI one still has its row 5.
  struct Row {
    const char* what;
    int doors;          // doors 1..doors named
    std::size_t name_length;
    bool dates;
    int plain_rows;
    int ansi_rows;      // from screen row 5 on; row 5 is always written
  } rows[] = {
      {"no doors", 0, 9, true, 0, 1},
      {"1 door", 1, 9, true, 1, 1},
      {"5 doors", 5, 9, true, 3, 3},
      {"80 doors", 80, 9, true, 40, 40},
      {"80 doors, no dates", 80, 9, false, 40, 40},
      {"empty system name", 3, 0, true, 2, 2},
      {"60-character system name", 12, 60, false, 6, 6},
  };
  for (const Row& row : rows) {
    Board board;
    board.system_name = std::string(row.name_length, 's');
    // "Door 1" and "Door 80" differ in length but fill the same fixed field, so the size depends
    // on the number of rows and not on the names.
    for (int k = 0; k < row.doors; ++k) board.doors.push_back("Door " + std::to_string(k + 1));
    if (!row.dates) board.first = board.last = "";
    testing::Bulletins out = WriteBoth(board);
    EXPECT_EQ(out.plain.size(),
              testing::PlainBulletinSize(row.name_length, row.plain_rows, row.dates))
        << row.what;
    EXPECT_EQ(out.ansi.size(), testing::AnsiBulletinSize(row.name_length, row.ansi_rows, row.dates))
        << row.what;
  }
}

TEST(Bulletins, TitleWithoutDatesOrName) {
  Board board;
  board.system_name = "";
  board.first = board.last = "";
  testing::Bulletins out = WriteBoth(board);
  // Skips the CR LF in front of the title. The blanks around the empty name and dates stay.
  EXPECT_EQ(out.plain.substr(2, 22), "   - Door Usage  to \r\n");
  // The four sequences before the title take 5 + 4 + 4 + 9 = 22 bytes. The text is one blank
  // shorter than the plain title because a cursor move stands in for that blank.
  EXPECT_EQ(out.ansi.substr(22, 21), "  - Door Usage  to \r\n");
}

}  // namespace
}  // namespace brelvik
