/*
 * Turns door counts into cell text, after the counting and before either bulletin is written.
 */
#include "bulletin/usage_cells.h"

namespace brelvik {

void FillUsageCells(DoorTable& doors) {
  for (DoorSlot& slot : doors.slots) {
    if (slot.name.empty()) {
      slot.usage_cell.Assign("");
      continue;
    }
    // Trimmed first, so leading blanks use none of the cell's width.
    slot.usage_cell.Assign(TrimLeadingBlanks(NumberText(slot.count)));
  }
}

}  // namespace brelvik
