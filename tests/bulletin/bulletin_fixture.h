/*
 * Turns a Board into the settings, door table and dates that the bulletin writers take, and
 * returns the bytes each of them wrote to memory. Names are put in their fixed fields and the
 * usage cells filled before either writer runs, and each writer is closed before its bytes are
 * read.
 */
#pragma once
// Writes both bulletins of a board made in memory, the way the run would.
#include <string>
#include <vector>

#include "bulletin/ansi_bulletin.h"
#include "bulletin/plain_bulletin.h"
#include "bulletin/usage_cells.h"
#include "support/memory_sink.h"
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
};

inline Bulletins WriteBoth(const Board& board) {
  SiteSettings settings{board.system_name, "", "plain.txt", "ansi.ans"};
  DoorTable doors;
  for (std::size_t i = 0; i < board.doors.size(); ++i) {
    DoorSlot& slot = doors.slots[i];
    slot.name = board.doors[i];
    // A door without a count keeps the slot's initial one.
    if (i < board.counts.size()) slot.count = board.counts[i];
  }
  // Unnamed slots are assigned too, which turns their zero bytes into blanks.
  for (DoorSlot& slot : doors.slots) slot.name_field.Assign(slot.name);
  DateRange dates{board.first, board.last, !board.first.empty()};
  FillUsageCells(doors);
  MemoryWriter plain;
  WritePlainBulletin(plain.writer, settings, doors, dates);
  plain.writer.Close();
  MemoryWriter ansi;
  WriteAnsiBulletin(ansi.writer, settings, doors, dates);
  ansi.writer.Close();
  return {plain.record->bytes, ansi.record->bytes};
}

}  // namespace brelvik::testing
