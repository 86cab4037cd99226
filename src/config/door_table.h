#pragma once
#include <array>
#include <string>

#include "run/open_file.h"
#include "run/text.h"

namespace brelvik {

inline constexpr const char* kDoorListFile = "brelvik2.cfg";
inline constexpr int kDoorCount = 80;

struct DoorSlot {
  std::string name;                 // line k of the door list as read; the tests use it
  FixedField<25> name_field;        // what the bulletins print
  float count = 0;                  // single precision: stops growing at 16,777,216
  FixedField<4> usage_cell;         // zero bytes until the usage cells are filled
};

struct DoorTable {
  std::array<DoorSlot, kDoorCount> slots;
  // Doors are numbered from 1, as in the door list and the log.
  DoorSlot& Door(int number) { return slots[static_cast<std::size_t>(number - 1)]; }
  const DoorSlot& Door(int number) const { return slots[static_cast<std::size_t>(number - 1)]; }
};

void ReadDoorList(OpenFile& file, DoorTable& doors);

}  // namespace brelvik
