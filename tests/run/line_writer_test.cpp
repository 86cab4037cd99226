/*
 * Writes files through LineWriter in a temp directory and compares their bytes after Close. The
 * writer buffers, so a disk error can appear during a write or as late as Close, and the tests
 * cover both. Interrupt requests are state shared by the whole process and have to be cleared by
 * the test that makes one.
 */
#include "run/line_writer.h"

#include <gtest/gtest.h>

#include "run/failure.h"
#include "run/interrupt.h"
#include "support/temp_dir.h"

namespace brelvik {
namespace {

TEST(LineWriter, WritesBytesAsGivenWithCrLf) {
  testing::TempDir dir;
  testing::InDirectory here(dir.Path());
  LineWriter out("out.txt", "bulletin");
  // The length is given because the text holds a zero byte, which would end a plain literal: four
  // bytes of escape sequence, the zero and one more make 6.
  out.WriteText(std::string("\x1b[0m\0\xc4", 6));
  out.WriteLine("");
  out.WriteLine(std::string(300, 'x'));
  out.Close();
  EXPECT_EQ(dir.Read("out.txt"), std::string("\x1b[0m\0\xc4\r\n", 8) + std::string(300, 'x') + "\r\n");
}

TEST(LineWriter, CreateEmptiesAnExistingFile) {
  testing::TempDir dir;
  // Longer than the new text, so leftover old bytes would show. The name differs in case from the
  // one opened, so the old file itself has to be found.
  dir.Write("OLD.TXT", std::string(10'000, 'o'));
  testing::InDirectory here(dir.Path());
  LineWriter out("old.txt", "bulletin");
  out.WriteLine("new");
  out.Close();
  EXPECT_EQ(dir.Read("OLD.TXT"), "new\r\n");
}

// The 2000 lines come to 20,890 bytes with their line ends, so the buffer is written out more than
// once and the seams between the pieces are checked.
TEST(LineWriter, ALargeFileIsWrittenWhole) {
  testing::TempDir dir;
  testing::InDirectory here(dir.Path());
  LineWriter out("big.txt", "bulletin");
  std::string expected;
  for (int i = 0; i < 2000; ++i) {
    std::string line = "line " + std::to_string(i);
    out.WriteLine(line);
    expected += line + "\r\n";
  }
  out.Close();
  EXPECT_EQ(dir.Read("big.txt"), expected);
}

#if !defined(_WIN32)  // a device that is always full
TEST(LineWriter, AFullDiskFailsAndClosesTheFile) {
  {
    LineWriter out("/dev/full", "plain bulletin");
    try {
      out.WriteLine(std::string(10'000, 'x'));  // more than the buffer: written out at once
      ADD_FAILURE() << "no failure on /dev/full";
    } catch (const Failure& failure) {
      EXPECT_EQ(std::string(failure.what()),
                "cannot write plain bulletin \"/dev/full\": No space left on device");
    }
    // The failed write has already closed the file, so the Close that follows has nothing to write
    // and must not throw again.
    EXPECT_FALSE(out.IsOpen());
    EXPECT_NO_THROW(out.Close());
  }
  LineWriter small("/dev/full", "plain bulletin");
  small.WriteLine("short");  // still in the buffer
  // The short line reaches the device at this point, so the error surfaces here; the writer still
  // counts as closed afterwards.
  EXPECT_THROW(small.Close(), Failure);
  EXPECT_FALSE(small.IsOpen());
}
#endif

TEST(LineWriter, CreateFailures) {
  testing::TempDir dir;
  std::filesystem::create_directory(dir.Path() / "sub");
  testing::InDirectory here(dir.Path());
  // In turn: no name, a missing directory, a name that is a directory, a forbidden character, and
  // nine characters before the dot.
  for (const char* name : {"", "NODIR\\X.TXT", "SUB", "A<B", "DOORUSAGE.TXT"}) {
    EXPECT_THROW(LineWriter(name, "bulletin"), Failure) << name;
  }
}

TEST(LineWriter, CtrlCIsNoticedBeforeALineNotInsideIt) {
  testing::TempDir dir;
  testing::InDirectory here(dir.Path());
  LineWriter out("out.txt", "bulletin");
  out.WriteText("half");
  // Made while a line is half written: the next WriteLine completes that line, and the one after
  // it throws before writing any of its text.
  RequestInterruptForTest();
  EXPECT_NO_THROW(out.WriteLine(" a line"));
  EXPECT_THROW(out.WriteLine("next"), Interrupted);
  // Clears the shared request so that it cannot reach the tests that follow.
  ClearInterruptForTest();
  out.Close();
  EXPECT_EQ(dir.Read("out.txt"), "half a line\r\n");
}

}  // namespace
}  // namespace brelvik
