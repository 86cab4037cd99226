#include "config/door_table.h"

#include <string>

#include "text/failure.h"

namespace brelvik {

void ReadDoorList(LineReader& reader, DoorTable& doors) {
  if (reader.AtEnd()) {
    throw Failure(std::string("door list ") + kDoorListFile +
                  " is empty: it needs at least one line");
  }
  doors.Door(1).name = reader.ReadLine();
  for (int number = 2; number <= kDoorCount; ++number) {
    if (!reader.AtEnd()) doors.Door(number).name = reader.ReadLine();
  }
  for (DoorSlot& slot : doors.slots) slot.name_field.Assign(slot.name);
}

}  // namespace brelvik
