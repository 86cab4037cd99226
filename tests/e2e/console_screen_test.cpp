// The progress console as a terminal shows it.
#include <gtest/gtest.h>

#include "text/interrupt.h"
#include "run/run_sequence.h"
#include "support/fake_console.h"
#include "support/screen.h"
#include "support/memory_file_system.h"

namespace brelvik {
namespace {

using testing::PcToAnsiIndex;

// Holds no bulletins, so a plain.txt found after a run was written by that run. Each call builds a
// fresh set of files.
testing::MemoryFileSystem Board() {
  testing::MemoryFileSystem files;
  files.AddFile("brelvik1.cfg", "BBS\r\n\r\nplain.txt\r\nansi.ans\r\n");
  files.AddFile("brelvik2.cfg", "Door\r\n");
  files.AddFile("activity.log", "");
  return files;
}

TEST(ConsoleScreen, ACompleteRunLeavesFourLinesAndTheCursorAtRow11) {
  testing::MemoryFileSystem files = Board();
  testing::FakeConsole host(true);

  testing::Screen screen(25, 80);
  // Old text and a bold yellow colour are left on the screen, so the checks below pass only if the
  // run clears it and sets its own colours.
  screen.Feed("some old text\r\n\x1b[1;33mleft over");  // what the user had there
  ASSERT_EQ(RunSequence("activity.log", host, files), 0) << host.err;
  screen.Feed(host.out);

  struct Row {
    int row;
    const char* text;
    // A PC colour number, where 12 is light red and 9 light blue. ANSI orders red and blue the
    // other way round, hence the conversion before comparing.
    int colour;
  } rows[] = {
      {1, "Brelvik (V 1.00)        09-28-92", 15},
      {5, "Analyzing Log File....Please Wait....", 12},
      {9, "Generating a plain ASCII Screen.....", 7},
      {10, "Generating colorful ANSI Screen.....", 9},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(screen.Row(row.row), row.text);
    for (int column = 1; column <= static_cast<int>(std::string_view(row.text).size()); ++column) {
      testing::Cell cell = screen.At(row.row, column);
      EXPECT_EQ(cell.fg, PcToAnsiIndex(row.colour)) << row.row << "," << column;
      EXPECT_EQ(cell.bg, 0) << row.row << "," << column;
    }
  }
  for (int blank : {2, 3, 4, 6, 7, 8, 11, 12, 25}) EXPECT_EQ(screen.Row(blank), "") << blank;
  EXPECT_EQ(screen.At(3, 40).bg, 0);  // cleared in black
  // The last message is on row 10, so the run must end that line for the cursor to reach column 1
  // of row 11.
  EXPECT_EQ(screen.CursorRow(), 11);
  EXPECT_EQ(screen.CursorColumn(), 1);
  EXPECT_EQ(host.out.substr(host.out.size() - 4), "\x1b[0m");  // colours reset at the end
}

TEST(ConsoleScreen, InterruptShowsBreakAndWaitsForAKeyOnlyOnATerminal) {
  for (bool terminal : {true, false}) {
    testing::MemoryFileSystem files = Board();
    testing::FakeConsole host(terminal, terminal);
    // The interrupt is noted before the run starts, so the run meets it already pending. It is
    // forgotten right after the run, ahead of the checks, so that it can't reach a later run.
    NoteInterrupt();
    int status = RunSequence("activity.log", host, files);
    ForgetInterrupt();
    // 130 is the shell's convention for a program ended by SIGINT: 128 + 2.
    EXPECT_EQ(status, 130);
    EXPECT_NE(host.out.find("*Break*"), std::string::npos);
    // Without a terminal the run must return without waiting for a key, though it still prints
    // *Break*.
    EXPECT_EQ(host.keys_waited, terminal ? 1 : 0);
    EXPECT_EQ(host.out.find("Hit any key to return to system") != std::string::npos, terminal);
    EXPECT_FALSE(files.Exists("plain.txt"));
  }
}

}  // namespace
}  // namespace brelvik
