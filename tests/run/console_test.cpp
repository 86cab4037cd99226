/*
 * Compares the exact bytes a ProgressConsole sends to a fake host, once as a terminal and once as
 * a pipe.
 */
#include "run/console.h"

#include <gtest/gtest.h>

#include "support/fake_console.h"

namespace brelvik {
namespace {

// A line sends its colours, the move to its row, the text, and a move to the start of the next
// row.
TEST(ProgressConsole, TerminalBytes) {
  testing::FakeConsole host(true);
  ProgressConsole console(host);
  console.ClearScreen();
  console.ShowProgressLine(1, kWhite, kBlack, "Brelvik (V 1.00)        09-28-92");
  console.ShowProgressLine(5, kLightRed, kBlack, "five");
  console.ShowProgressLine(9, kLightGrey, kBlack, "nine");
  console.ShowProgressLine(10, kLightBlue, kBlack, "ten");
  console.ResetAttributes();
  EXPECT_EQ(host.out,
            "\x1b[0;37;40m\x1b[2J\x1b[H"
            "\x1b[0;97;40m\x1b[1;1HBrelvik (V 1.00)        09-28-92\x1b[2;1H"
            "\x1b[0;91;40m\x1b[5;1Hfive\x1b[6;1H"
            "\x1b[0;37;40m\x1b[9;1Hnine\x1b[10;1H"
            "\x1b[0;94;40m\x1b[10;1Hten\x1b[11;1H"
            "\x1b[0m");
}

// Clearing, colours and row numbers leave no trace: going from row 1 to row 5 adds no blank lines.
TEST(ProgressConsole, PipeGetsPlainLines) {
  testing::FakeConsole host(false);
  ProgressConsole console(host);
  console.ClearScreen();
  console.ShowProgressLine(1, kWhite, kBlack, "banner");
  console.ShowProgressLine(5, kLightRed, kBlack, "five");
  console.ShowBreak();
  console.StartNewLine();
  console.ResetAttributes();
  EXPECT_EQ(host.out, "banner\nfive\n*Break*\n");
}

}  // namespace
}  // namespace brelvik
