/*
 * Writes the bulletin as plain lines, adding no escape sequences: title, box, door pairs, closing
 * rule. Columns line up through blanks and fixed-width fields alone, and a skipped pair leaves no
 * gap. The usage cells are printed as they stand, so they must be filled beforehand.
 */
#include "bulletin/plain_bulletin.h"

#include <string>

#include "bulletin/bulletin_text.h"

namespace brelvik {

void WritePlainBulletin(LineWriter& out, const SiteSettings& settings, const DoorTable& doors,
                        const DateRange& dates) {
  out.WriteLine("");
  WriteTitle(out, "  ", settings.system_name, dates);
  out.WriteLine(BoxLine(kTopLeft, kTopJunction, kTopRight));
  const std::string heading = "        DOOR PROGRAM         USAGE ";
  out.WriteLine(std::string(1, kVertical) + heading + kVertical + heading + kVertical);
  out.WriteLine(BoxLine(kBottomLeft, kBottomJunction, kBottomRight));

  for (int row = 1; row <= kDoorCount / 2; ++row) {
    const DoorSlot& left = doors.Door(2 * row - 1);
    const DoorSlot& right = doors.Door(2 * row);
    // With door 3 unnamed and door 4 named, neither is printed; the first pair gets no exception
    // here.
    if (left.name.empty()) continue;  // only the left door decides
    out.WriteText("  ");
    out.WriteText(left.name_field.Text());
    out.WriteText("    ");
    out.WriteText(left.usage_cell.Text());
    out.WriteText("   ");
    out.WriteText(right.name_field.Text());
    out.WriteText("    ");
    out.WriteText(right.usage_cell.Text());
    out.WriteLine(" ");
  }

  out.WriteLine(" " + std::string(71, kHorizontal));
  out.WriteText("  ");
  out.WriteLine(kProductName);
  out.WriteLine("");
}

}  // namespace brelvik
