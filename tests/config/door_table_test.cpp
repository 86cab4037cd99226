/*
 * Feeds door lists from memory through a LineReader into a DoorTable and checks what each door
 * number then holds. Line n becomes door n, so the tests watch above all for what would shift the
 * numbering: empty lines, wrong line ends and lines past the last door. Failures are compared by
 * their full message, which includes the name given to the reader.
 */
#include "config/door_table.h"

#include <gtest/gtest.h>

#include "text/failure.h"
#include "support/memory_source.h"

namespace brelvik {
namespace {

DoorTable ReadList(const std::string& bytes) {
  LineReader reader(MemorySource(bytes), "door list \"brelvik2.cfg\"");
  DoorTable doors;
  ReadDoorList(reader, doors);
  return doors;
}

TEST(DoorTable, NamesKeepTheirLineNumbers) {
  DoorTable doors = ReadList("Trade Wars\r\n\r\n  L.O.R.D. \r\nX\r\n");
  EXPECT_EQ(doors.Door(1).name, "Trade Wars");
  EXPECT_EQ(doors.Door(2).name, "");
  EXPECT_EQ(doors.Door(3).name, "  L.O.R.D. ");
  EXPECT_EQ(doors.Door(4).name, "X");
  EXPECT_EQ(doors.Door(5).name, "");
  EXPECT_EQ(doors.Door(1).name_field.Text(), "Trade Wars               ");
  EXPECT_EQ(doors.Door(2).name_field.Text(), std::string(25, ' '));
  EXPECT_EQ(doors.Door(80).name_field.Text(), std::string(25, ' '));
  // No line reaches door 80, yet its name field is blank-filled, while the usage cell still holds
  // the zero bytes of a field never assigned.
  EXPECT_EQ(doors.Door(80).usage_cell.Text(), std::string(4, '\0'));
}

TEST(DoorTable, EightyLinesAtMostAndTheLastWithoutAnEnd) {
  std::string list;
  // Five lines more than the table has doors; the extra ones must neither fail nor overwrite door
  // 80.
  for (int k = 1; k <= 85; ++k) list += "door" + std::to_string(k) + "\r\n";
  DoorTable doors = ReadList(list);
  EXPECT_EQ(doors.Door(80).name, "door80");

  DoorTable unterminated = ReadList("one\r\ntwo");
  EXPECT_EQ(unterminated.Door(2).name, "two");
}

TEST(DoorTable, LongNamesAreCutOnlyInTheField) {
  std::string thirty(30, 'n');
  DoorTable doors = ReadList(thirty + "\r\n" + std::string(25, 'm') + "\r\n");
  EXPECT_EQ(doors.Door(1).name, thirty);
  EXPECT_EQ(doors.Door(1).name_field.Text(), std::string(25, 'n'));
  EXPECT_EQ(doors.Door(2).name_field.Text(), std::string(25, 'm'));
}

TEST(DoorTable, OnlyAnEmptyLineIsEnough) {
  DoorTable doors = ReadList("\r\n");
  EXPECT_EQ(doors.Door(1).name, "");
}

TEST(DoorTable, EmptyFileFails) {
  EXPECT_THROW(ReadList(""), Failure);
  // The literal is split because the d of door is a hex digit and would otherwise join the escape.
  // A list that starts with this byte counts as empty.
  EXPECT_THROW(ReadList("\x1a" "door\r\n"), Failure);
  try {
    ReadList("");
  } catch (const Failure& failure) {
    EXPECT_STREQ(failure.what(), "door list \"brelvik2.cfg\" is empty: it needs at least one line");
  }
}

TEST(DoorTable, ANameHoldingALineFeedFailsAtItsLine) {
  struct Row {
    std::string list;
    const char* message;
  } rows[] = {
      // Saved with Unix line ends: one name that holds them all.
      {"Trade Wars\nUsurper\n",
       "door list \"brelvik2.cfg\": line 1 holds a line feed: lines that end in LF alone must end "
       "in CR LF"},
      {"Trade Wars\r\n\r\nUsurper\nTele-Arena\r\n",
       "door list \"brelvik2.cfg\": line 3 holds a line feed: lines that end in LF alone must end "
       "in CR LF"},
      // Converted twice: door 2 would show the empty line, door 3 door 2's name.
      {"Trade Wars\r\r\nUsurper\r\r\n",
       "door list \"brelvik2.cfg\": line 1 ends in CR CR LF, as after converting it twice: lines "
       "must end in CR LF once"},
  };
  for (const Row& row : rows) {
    LineReader reader(MemorySource(row.list), "door list \"brelvik2.cfg\"");
    DoorTable doors;
    try {
      ReadDoorList(reader, doors);
      // Without this a list that was accepted would pass unnoticed, as the catch block would
      // simply not run.
      ADD_FAILURE() << "accepted: " << row.list;
    } catch (const LineEndFailure& failure) {
      EXPECT_STREQ(failure.what(), row.message);
    }
  }
  std::string eighty;
  for (int k = 1; k <= 80; ++k) eighty += "door\r\n";
  // The bare line feed stands after the eightieth line, where it would fail if it were read.
  LineReader reader(MemorySource(eighty + "after the last door\n"), "door list");
  DoorTable doors;
  EXPECT_NO_THROW(ReadDoorList(reader, doors)) << "line 81 is never read";
}

}  // namespace
}  // namespace brelvik
