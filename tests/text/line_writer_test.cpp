/*
 * Drives LineWriter against a memory sink whose record shows the bytes received, the number of
 * writes and whether the file was closed. Text gathers in a buffer, so a failure may surface at a
 * later call than the one that supplied the bytes. A number given to MemoryWriter limits how many
 * bytes the sink accepts.
 */
#include "text/line_writer.h"

#include <gtest/gtest.h>

#include "support/memory_sink.h"
#include "text/failure.h"
#include "text/interrupt.h"

namespace brelvik {
namespace {

using testing::MemoryWriter;

TEST(LineWriter, WritesBytesAsGivenWithCrLf) {
  MemoryWriter memory;
  LineWriter& out = memory.writer;
  // The explicit length of 6 keeps the NUL and the byte after it. WriteText adds no line end, so
  // the empty WriteLine below supplies it.
  out.WriteText(std::string("\x1b[0m\0\xc4", 6));
  out.WriteLine("");
  out.WriteLine(std::string(300, 'x'));
  out.Close();
  EXPECT_TRUE(memory.record->closed);
  EXPECT_EQ(memory.record->bytes,
            std::string("\x1b[0m\0\xc4\r\n", 8) + std::string(300, 'x') + "\r\n");
}

TEST(LineWriter, BuffersAndWritesEverythingOut) {
  MemoryWriter memory;
  std::string expected;
  for (int i = 0; i < 2000; ++i) {
    std::string line = "line " + std::to_string(i);
    memory.writer.WriteLine(line);
    expected += line + "\r\n";
  }
  // Checked before Close, so this counts writes made while lines were still arriving.
  EXPECT_LT(memory.record->writes, 2000u / 10) << "a write for every line";
  memory.writer.Close();
  EXPECT_EQ(memory.record->bytes, expected);
}

TEST(LineWriter, AFailedWriteLeavesWhatTheDiskTookAndClosesTheFile) {
  MemoryWriter memory(5000);
  EXPECT_THROW(memory.writer.WriteLine(std::string(10'000, 'x')), Failure);
  EXPECT_EQ(memory.record->bytes, std::string(5000, 'x'));
  EXPECT_FALSE(memory.writer.IsOpen());
  // The failed write already gave up the file, so Close has nothing left to report.
  EXPECT_NO_THROW(memory.writer.Close());
  EXPECT_FALSE(memory.record->closed);

  MemoryWriter small(3);
  small.writer.WriteLine("short");  // still in the buffer
  // Close flushes the buffer, so a caller that skips it would miss this failure.
  EXPECT_THROW(small.writer.Close(), Failure);
  EXPECT_EQ(small.record->bytes, "sho");
}

TEST(LineWriter, AbandonedInPlaceTheLinesHandedOverStillGoOut) {
  // A device or FIFO keeps nothing old: what the run wrote before it stopped reaches it.
  MemoryWriter memory;
  memory.writer.WriteLine("first");
  memory.writer.Abandon();
  EXPECT_TRUE(memory.record->closed);
  EXPECT_EQ(memory.record->bytes, "first\r\n");
  // A second Abandon does nothing harmful.
  EXPECT_NO_THROW(memory.writer.Abandon());
}

TEST(LineWriter, CtrlCIsNoticedBeforeALineNotInsideIt) {
  MemoryWriter memory;
  LineWriter& out = memory.writer;
  out.WriteText("half");
  NoteInterrupt();
  // The interrupt is pending, but a line has been started and is completed first.
  EXPECT_NO_THROW(out.WriteLine(" a line"));
  EXPECT_THROW(out.WriteLine("next"), Interrupted);
  // The note is shared state outside the writer, so it is cleared before it can reach later tests.
  ForgetInterrupt();
  out.Close();
  EXPECT_EQ(memory.record->bytes, "half a line\r\n");
}

}  // namespace
}  // namespace brelvik
