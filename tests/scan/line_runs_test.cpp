// The bulk reading against the reader's own ReadLine, with every kernel tested here
// (scan/tested_kernels.h): the same lines, however the bytes come.
#include "scan/line_runs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scan/kernel_check.h"
#include "text/failure.h"
#include "text/interrupt.h"
#include "text/text.h"
#include "support/memory_source.h"

namespace brelvik {
namespace {

using Lines = std::vector<std::string>;

std::vector<std::string> ReadAll(const std::string& bytes) {
  LineReader reader(MemorySource(bytes), "test file");
  std::vector<std::string> lines;
  while (!reader.AtEnd()) lines.emplace_back(reader.ReadLine());
  return lines;
}

// The lines of a run: from each line's start to the CR that ends it, NULs dropped.
void SplitRun(const LineRun& run, std::vector<std::string>& lines) {
  const std::string_view bytes = run.bytes;
  std::size_t start = 0;
  std::size_t count = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (((run.ends[i / 64] >> (i % 64)) & 1) == 0) continue;
    std::string line;
    for (std::size_t j = start; j < i; ++j) {
      if (bytes[j] != '\0') line += bytes[j];
    }
    lines.push_back(line);
    ++count;
    start = i + 1 + (i + 1 < bytes.size() && bytes[i + 1] == '\n' ? 1 : 0);
  }
  EXPECT_EQ(start, bytes.size()) << "a run ends with a whole line";
  EXPECT_EQ(count, run.lines);
}

struct Mixed {
  std::vector<std::string> lines;
  std::size_t in_runs = 0;  // lines that came in runs
};

// Runs where the reader offers them, ReadLine for the rest.
Mixed ReadMixed(const std::string& bytes, std::size_t chunk, const ByteKernels& kernels) {
  LineReader reader(MemorySource(bytes, chunk), "test file");
  LineRuns runs(reader, kernels);
  Mixed mixed;
  while (true) {
    const LineRun run = runs.Next();
    if (run.lines > 0) {
      EXPECT_EQ(run.first_line, mixed.lines.size() + 1);
      SplitRun(run, mixed.lines);
      mixed.in_runs += run.lines;
      continue;
    }
    if (reader.AtEnd()) break;
    mixed.lines.emplace_back(reader.ReadLine());
  }
  EXPECT_EQ(reader.LineNumber(), mixed.lines.size());
  return mixed;
}

// Each shape of line that the rules allow, many times over.
std::string Shapes(int count) {
  static const std::string kEnds[] = {
      "\r\n",
      "\r\n",
      "\r",
      std::string("\0\r\n", 3),
      "\n\r\r\n",
      "\r\r\n",
      std::string("\r\0\n", 3),
      std::string("\n\0\r\r", 4),
      "\n\n\r\n\r",
      "\r\n\r\n",
  };
  std::string bytes;
  for (int i = 0; i < count; ++i) {
    bytes += std::string(static_cast<std::size_t>(i % 37), static_cast<char>('a' + i % 26));
    if (i % 13 == 5) bytes += std::string("x\0\0y", 4);  // NULs inside the text
    if (i % 17 == 3) bytes += std::string(300, '\0');    // a crash's padding
    if (i % 50 == 49) bytes += "\t";
    bytes += kEnds[static_cast<std::size_t>(i) % std::size(kEnds)];
  }
  return bytes;
}

class LineRunsKernel : public testing::KernelTest {};
INSTANTIATE_KERNEL_TESTS(LineRunsKernel);

TEST_P(LineRunsKernel, RunsReadLikeSingleLines) {
  const std::string shapes = Shapes(400);
  const std::string near_limit = "a\r\n" + std::string(kLineLimit, 'x') + "\r\nb\r\n" +
                                 std::string(kLineLimit - 1, 'y') + "\r\n\r\n";
  const std::string ctrl_z =
      "a\r\nb\r\n\x1a"
      "c\r\n";
  const ByteKernels* kernels = &Kernels();
  for (const std::string* bytes : {&shapes, &near_limit, &ctrl_z}) {
    const std::vector<std::string> expected = ReadAll(*bytes);
    for (std::size_t chunk :
         {SIZE_MAX, std::size_t{1}, std::size_t{7}, std::size_t{64}, std::size_t{1000}}) {
      EXPECT_EQ(ReadMixed(*bytes, chunk, *kernels).lines, expected)
          << kernels->name << ", reads of " << chunk;
    }
  }
  // Lone CRs, NULs anywhere and LF CR pairs inside lines come in runs too.
  const Mixed mixed = ReadMixed(shapes, SIZE_MAX, *kernels);
  EXPECT_GT(mixed.in_runs, mixed.lines.size() * 8 / 10) << kernels->name;
  EXPECT_EQ(ReadMixed(ctrl_z, SIZE_MAX, *kernels).lines, (Lines{"a", "b"}));
}

TEST_P(LineRunsKernel, ALineEndSplitByARefillLeavesTheNextLineStartAsIs) {
  // A line with a NUL inside its text ends in a CR on the buffer's last byte; its LF
  // comes with the next read, at the buffer's start. The next line is empty: its CR must
  // end it, whatever stands before.
  constexpr std::size_t kBuffer = LineReader::kBufferSize;
  const std::string trouble = std::string("x\0y", 3) + "\r";
  std::string bytes;
  while (bytes.size() + 40 < kBuffer - trouble.size()) bytes += "a line of text\r\n";
  bytes += std::string(kBuffer - trouble.size() - bytes.size() - 2, 'z') + "\r\n" + trouble + "\n";
  bytes += "\r";
  for (int i = 0; i < 20; ++i) bytes += std::string("text\0\r", 6);
  const std::vector<std::string> all = ReadAll(bytes);
  const Lines expected(all.end() - 22, all.end());
  ASSERT_EQ(expected.front(), std::string("xy", 2));
  const ByteKernels* kernels = &Kernels();
  const std::vector<std::string> lines = ReadMixed(bytes, SIZE_MAX, *kernels).lines;
  ASSERT_EQ(lines.size(), all.size()) << kernels->name;
  EXPECT_EQ(Lines(lines.end() - 22, lines.end()), expected) << kernels->name;
}

TEST_P(LineRunsKernel, CtrlCStopsTheRunsAndTheNextLineRead) {
  std::string lines;
  while (lines.size() < 1000) lines += "a line of text\r\n";
  const ByteKernels* kernels = &Kernels();
  LineReader reader(MemorySource(lines), "test file");
  LineRuns runs(reader, *kernels);
  ASSERT_FALSE(runs.Next().bytes.empty()) << kernels->name;
  NoteInterrupt();
  EXPECT_TRUE(runs.Next().bytes.empty()) << kernels->name;
  EXPECT_THROW(reader.ReadLine(), Interrupted) << kernels->name;
  ForgetInterrupt();
}

}  // namespace
}  // namespace brelvik
