/*
 * Writes the colour bulletin in one pass of text mixed with ANSI escape sequences. The box and the
 * door rows are placed by absolute screen row, while the closing rule and product name follow
 * wherever the last door row left the cursor. A colour stays in force until the next one is sent,
 * so the order of the writes matters.
 */
#include "bulletin/ansi_bulletin.h"

#include <string>

#include "bulletin/bulletin_text.h"

namespace brelvik {

namespace {

constexpr std::string_view kBlackBackground = "\x1b[40m";
constexpr std::string_view kEraseDisplay = "\x1b[2J";
constexpr std::string_view kForwardOne = "\x1b[1C";
constexpr std::string_view kBrightYellow = "\x1b[0;1;33m";
// The leading 0 also drops the bold and the red background that kWhiteOnRed sets.
constexpr std::string_view kRed = "\x1b[0;31m";
constexpr std::string_view kWhiteOnRed = "\x1b[1;37;41m";
constexpr std::string_view kCyan = "\x1b[0;36m";
constexpr std::string_view kBrightWhite = "\x1b[1;37m";
constexpr std::string_view kReset = "\x1b[0m";
// 35 characters, to fill one box cell exactly.
constexpr std::string_view kHeading = "       DOOR PROGRAM          USAGE ";

// With no column given the cursor goes to column 1: row 5 gives ESC[5H.
std::string CursorToRow(int row) { return "\x1b[" + std::to_string(row) + "H"; }

// One half of a door row: the name in cyan, the cell in bright white, then red.
void WriteDoor(LineWriter& out, const DoorSlot& door, std::string_view after_cell) {
  out.WriteText(kCyan);
  out.WriteText(door.name_field.Text());
  out.WriteText("    ");
  out.WriteText(kBrightWhite);
  out.WriteText(door.usage_cell.Text());
  out.WriteText(after_cell);
  out.WriteText(kRed);
}

void WriteDoorRow(LineWriter& out, int row, const DoorSlot& left, const DoorSlot& right) {
  out.WriteText(CursorToRow(row));
  out.WriteText("   ");
  WriteDoor(out, left, "  ");
  out.WriteText(" ");
  WriteDoor(out, right, " ");
  out.WriteLine(" ");
}

}  // namespace

void WriteAnsiBulletin(LineWriter& out, const SiteSettings& settings, const DoorTable& doors,
                       const DateRange& dates) {
  out.WriteText(kBlackBackground);
  // Sent after the background colour, for terminals that erase with the current one.
  out.WriteText(kEraseDisplay);
  out.WriteText(kForwardOne);
  out.WriteText(kBrightYellow);
  WriteTitle(out, " ", settings.system_name, dates);

  out.WriteText(CursorToRow(2));
  out.WriteText(" ");
  out.WriteText(kRed);
  out.WriteLine(BoxLine(kTopLeft, kTopJunction, kTopRight));

  out.WriteText(CursorToRow(3));
  out.WriteText(" ");
  out.WriteText(std::string(1, kVertical));
  for (int half = 0; half < 2; ++half) {
    out.WriteText(kWhiteOnRed);
    out.WriteText(kHeading);
    out.WriteText(kRed);
    out.WriteText(std::string(1, kVertical));
  }
  out.WriteLine("");

  out.WriteText(CursorToRow(4));
  out.WriteText(" ");
  out.WriteLine(BoxLine(kBottomLeft, kBottomJunction, kBottomRight));

  // Screen row 5 is written whatever door 1 holds; later rows only for a named left door.
  for (int pair = 1; pair <= kDoorCount / 2; ++pair) {
    // Pair 2 is doors 3 and 4 on screen row 6. A skipped pair leaves its row blank, and a named
    // right door is dropped with it.
    const DoorSlot& left = doors.Door(2 * pair - 1);
    if (pair > 1 && left.name.empty()) continue;
    WriteDoorRow(out, pair + 4, left, doors.Door(2 * pair));
  }

  out.WriteText(kRed);
  out.WriteText("  ");
  // Covers columns 3 to 73, one inside the box's edges at 2 and 74.
  out.WriteLine(std::string(71, kHorizontal));
  out.WriteText(kReset);
  out.WriteText("   ");
  out.WriteLine(kProductName);
  out.WriteLine("");
}

}  // namespace brelvik
