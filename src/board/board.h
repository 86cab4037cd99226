#pragma once
// What the phases hand on to each other: the board's settings, its doors and the dates
// the scan found. The run sequence owns one of each; each phase is handed its part.
#include <array>
#include <cassert>
#include <string>

#include "text/text.h"

namespace brelvik {

// The first four lines of the site settings file, exactly as read.
struct SiteSettings {
  std::string system_name;
  std::string second_line;  // read, never used
  std::string plain_bulletin_path;
  std::string ansi_bulletin_path;
};

inline constexpr int kDoorCount = 80;

struct DoorSlot {
  std::string name;           // line k of the door list as read; the tests use it
  FixedField<25> name_field;  // what the bulletins print
  float count = 0;            // single precision: stops growing at 16,777,216
  FixedField<4> usage_cell;   // zero bytes until the usage cells are filled
};

struct DoorTable {
  std::array<DoorSlot, kDoorCount> slots;
  // Doors are numbered from 1, as in the door list and the log.
  DoorSlot& Door(int number) {
    assert(number >= 1 && number <= kDoorCount);
    return slots[static_cast<std::size_t>(number - 1)];
  }
  const DoorSlot& Door(int number) const {
    assert(number >= 1 && number <= kDoorCount);
    return slots[static_cast<std::size_t>(number - 1)];
  }
};

struct DateRange {
  std::string first;  // empty, or the last 8 characters of a connection line
  std::string last;
  bool first_date_found = false;
};

}  // namespace brelvik
