// The ANSI bulletin as a caller's terminal shows it.
#include <gtest/gtest.h>

#include "bulletin/bulletin_fixture.h"
#include "support/screen.h"

namespace brelvik {
namespace {

using testing::Cell;
using testing::Screen;

// Colour numbers as the Screen reports them: the last digit of the SGR colour, plus 8 when bold is
// on. "1;37" gives 7 + 8 = 15 and "1;33" gives 3 + 8 = 11.
constexpr int kRed = 1;
constexpr int kCyan = 6;
constexpr int kBrightWhite = 15;
constexpr int kBrightYellow = 11;
// Every colour after the title is set after an SGR 0: the background is the default.
constexpr int kDefault = -1;

// Columns count from 1 and last is included.
void ExpectCells(const Screen& screen, int row, int first, int last, int fg, int bg,
                 const char* what) {
  for (int column = first; column <= last; ++column) {
    Cell cell = screen.At(row, column);
    EXPECT_EQ(cell.fg, fg) << what << " row " << row << " column " << column;
    EXPECT_EQ(cell.bg, bg) << what << " row " << row << " column " << column;
  }
}

// Two doors share a row, the odd one on the left, starting at screen row 5: door k stands in row 5
// + (k - 1) / 2, so door 7 is in row 8.
TEST(AnsiScreen, WhatACallerSees) {
  testing::Board board;
  board.doors = {"Trade Wars", "L.O.R.D.", "", "Hidden", "Barren Realms", "Usurper", "Tele-Arena"};
  board.counts = {7, 1234, 0, 9, 12345, 0, 3};
  Screen screen(50, 80);
  // The bulletin is code page 437; it is converted first so that cells can be compared with the
  // UTF-8 literals below.
  screen.Feed(testing::Cp437ToUtf8(testing::WriteBoth(board).ansi));

  EXPECT_EQ(screen.Row(1), "  The Board - Door Usage 01-02-93 to 12-31-99");
  // The cursor moves one column right and a blank follows, so the nine characters of the name fill
  // columns 3 to 11.
  ExpectCells(screen, 1, 3, 11, kBrightYellow, kDefault, "title");

  for (int row : {2, 3, 4}) {
    // The frame's three uprights; between them lie two panels of 35 columns, 3 to 37 and 39 to 73.
    for (int column : {2, 38, 74}) {
      EXPECT_EQ(screen.At(row, column).fg, kRed) << row << "," << column;
    }
  }
  EXPECT_EQ(screen.Text(2, 2, 2) + screen.Text(2, 38, 38) + screen.Text(2, 74, 74), "┌┬┐");
  EXPECT_EQ(screen.Text(3, 2, 2) + screen.Text(3, 38, 38) + screen.Text(3, 74, 74), "│││");
  EXPECT_EQ(screen.Text(4, 2, 2) + screen.Text(4, 38, 38) + screen.Text(4, 74, 74), "└┴┘");
  std::string rule;
  // The rule character takes several bytes in UTF-8, so it is appended as a string, 35 times.
  for (int i = 0; i < 35; ++i) rule += "─";
  EXPECT_EQ(screen.Text(2, 3, 37), rule);
  EXPECT_EQ(screen.Text(4, 39, 73), rule);
  EXPECT_EQ(screen.Text(3, 10, 21), "DOOR PROGRAM");
  EXPECT_EQ(screen.Text(3, 46, 57), "DOOR PROGRAM");
  EXPECT_EQ(screen.Text(3, 32, 36), "USAGE");
  EXPECT_EQ(screen.Text(3, 68, 72), "USAGE");
  ExpectCells(screen, 3, 3, 37, kBrightWhite, kRed, "heading");
  ExpectCells(screen, 3, 39, 73, kBrightWhite, kRed, "heading");

  // A name has 25 columns and its count 4, both padded with blanks, so the blanks are part of what
  // is compared.
  EXPECT_EQ(screen.Text(5, 4, 28), "Trade Wars               ");
  EXPECT_EQ(screen.Text(5, 33, 36), "7   ");
  EXPECT_EQ(screen.Text(5, 40, 64), "L.O.R.D.                 ");
  EXPECT_EQ(screen.Text(5, 69, 72), "1234");
  ExpectCells(screen, 5, 4, 28, kCyan, kDefault, "left name");
  ExpectCells(screen, 5, 33, 36, kBrightWhite, kDefault, "left cell");
  ExpectCells(screen, 5, 40, 64, kCyan, kDefault, "right name");
  ExpectCells(screen, 5, 69, 72, kBrightWhite, kDefault, "right cell");

  // Door 4 does have a name, but the row depends on the left door, so "Hidden" is not shown
  // either. Doors 5 to 7 keep the rows their numbers give them.
  EXPECT_EQ(screen.Row(6), "");  // door 3 has no name: its row stays blank
  EXPECT_EQ(screen.Text(7, 4, 28), "Barren Realms            ");
  // 12345 is cut to the four characters of its cell.
  EXPECT_EQ(screen.Text(7, 33, 36), "1234");
  EXPECT_EQ(screen.Text(7, 40, 46), "Usurper");
  EXPECT_EQ(screen.Text(8, 4, 13), "Tele-Arena");
  EXPECT_EQ(screen.Text(8, 33, 36), "3   ");

  // The closing rule follows the last row written, in columns 3 to 73.
  EXPECT_EQ(screen.Text(9, 1, 2), "  ");
  EXPECT_EQ(screen.At(9, 3).text, "─");
  EXPECT_EQ(screen.At(9, 73).text, "─");
  EXPECT_EQ(screen.At(9, 74).text, " ");
  ExpectCells(screen, 9, 3, 73, kRed, kDefault, "closing rule");
  EXPECT_EQ(screen.Row(10), "   Brelvik (V 1.00)");
  EXPECT_EQ(screen.At(10, 4).fg, -1);  // the terminal's default colours
}

}  // namespace
}  // namespace brelvik
