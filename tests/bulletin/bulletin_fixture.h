#pragma once
// Writes both bulletins of a board made in memory, the way the run would.
#include <string>
#include <vector>

#include "bulletin/ansi_bulletin.h"
#include "bulletin/plain_bulletin.h"
#include "support/fake_console.h"
#include "support/temp_dir.h"

namespace brelvik::testing {

struct Board {
  std::string system_name = "The Board";
  std::vector<std::string> doors;  // names of doors 1, 2, ...
  std::vector<float> counts;       // counts of doors 1, 2, ...
  std::string first = "01-02-93";
  std::string last = "12-31-99";
};

struct Bulletins {
  std::string plain;
  std::string ansi;
  std::string console;
};

inline Bulletins WriteBoth(const Board& board) {
  TempDir dir;
  InDirectory here(dir.Path());
  SiteSettings settings{board.system_name, "", "plain.txt", "ansi.ans"};
  DoorTable doors;
  for (std::size_t i = 0; i < board.doors.size(); ++i) {
    DoorSlot& slot = doors.slots[i];
    slot.name = board.doors[i];
    if (i < board.counts.size()) slot.count = board.counts[i];
  }
  for (DoorSlot& slot : doors.slots) slot.name_field.Assign(slot.name);
  DateRange dates{board.first, board.last, !board.first.empty()};
  FakeConsole host(false);
  ProgressConsole console(host);
  OpenFile file;
  WritePlainBulletin(file, console, settings, doors, dates);
  WriteAnsiBulletin(file, console, settings, doors, dates);
  return {dir.Read("plain.txt"), dir.Read("ansi.ans"), host.out};
}

}  // namespace brelvik::testing
