#include "config/door_table.h"

#include <string>

#include "config/site_settings.h"
#include "text/failure.h"

namespace brelvik {

std::string ReadDoorList(LineReader& reader, DoorTable& doors) {
  if (reader.AtEnd()) throw Failure(reader.Description() + " is empty: it needs at least one line");
  std::size_t first_line_feed = 0;
  for (int number = 1; number <= kDoorCount; ++number) {
    // Door 1 is read without a test: the test above has made sure there is a line.
    if (number > 1 && reader.AtEnd()) break;
    std::string& name = doors.Door(number).name;
    name = reader.ReadLine();
    if (first_line_feed == 0 && name.find('\n') != std::string::npos) {
      first_line_feed = static_cast<std::size_t>(number);
    }
  }
  for (DoorSlot& slot : doors.slots) slot.name_field.Assign(slot.name);
  return first_line_feed != 0 ? LineFeedWarning(reader, first_line_feed) : std::string();
}

}  // namespace brelvik
