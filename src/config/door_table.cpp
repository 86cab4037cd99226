#include "config/door_table.h"

#include <string>

#include "text/failure.h"

namespace brelvik {

void ReadDoorList(LineReader& reader, DoorTable& doors) {
  reader.RefuseByteOrderMark();
  if (reader.AtEnd()) throw Failure(reader.Description() + " is empty: it needs at least one line");
  for (int number = 1; number <= kDoorCount; ++number) {
    // Door 1 is read without a test: the test above has made sure there is a line.
    if (number > 1 && reader.AtEnd()) break;
    std::string& name = doors.Door(number).name;
    name = reader.ReadLine();
    // Saved with Unix line ends: every name would be door 1's. Converted twice: every
    // door after the first would take another's name.
    if (name.find('\n') != std::string::npos) reader.FailLineFeed(reader.LineNumber());
    if (reader.LineEndsInCrCrLf()) reader.FailCrCrLf(reader.LineNumber());
  }
  for (DoorSlot& slot : doors.slots) slot.name_field.Assign(slot.name);
}

}  // namespace brelvik
