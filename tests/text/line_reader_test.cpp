#include "text/line_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "text/failure.h"
#include "text/interrupt.h"
#include "text/text.h"

namespace brelvik {
namespace {

std::vector<std::string> ReadAll(const std::string& bytes, std::size_t chunk = SIZE_MAX,
                                 const ByteKernels& kernels = BestKernels()) {
  LineReader reader(MemorySource(bytes, chunk), "test file", kernels);
  std::vector<std::string> lines;
  while (!reader.AtEnd()) lines.emplace_back(reader.ReadLine());
  return lines;
}

using Lines = std::vector<std::string>;

struct LineCase {
  const char* what;
  std::string bytes;
  Lines lines;
};

TEST(LineReader, LineEndRules) {
  const LineCase cases[] = {
      {"CR LF, last line without an end", "abc\r\ndef", {"abc", "def"}},
      {"empty file", "", {}},
      {"a lone LF stays inside the line", "abc\ndef\r\n", {"abc\ndef"}},
      {"LF CR stays whole", "ab\n\rcd\r\n", {"ab\n\rcd"}},
      {"LF CR LF CR chain", "a\n\r\n\rb\r", {"a\n\r\n\rb"}},
      {"LF CR CR: the second CR ends the line", "a\n\r\rb", {"a\n\r", "b"}},
      {"CR CR LF gives an empty line", "abc\r\r\n", {"abc", ""}},
      {"a lone CR ends a line and keeps the next byte", "abc\rxyz", {"abc", "xyz"}},
      {"Ctrl-Z ends the file inside a line", std::string("ab\x1a" "cd\r\n"), {"ab"}},
      {"Ctrl-Z after the last line end", "abc\r\n\x1a" "more\r\n", {"abc"}},
      {"Ctrl-Z first", "\x1a" "abc", {}},
      {"NUL bytes vanish", std::string("a\0b\0\r\n\0\0\r\n", 10), {"ab", ""}},
      {"NUL between LF and CR keeps them together", std::string("a\n\0\rb\r\n", 7), {"a\n\rb"}},
      {"CR NUL LF: the NUL stops the line end", std::string("a\r\0\nb\r\n", 7), {"a", "\nb"}},
      {"only LF bytes: one line", "a\nb\nc\n", {"a\nb\nc\n"}},
      {"high bytes and tabs pass", "\xb3\t\xc4\r\n", {"\xb3\t\xc4"}},
      {"CR at the very end", "abc\r", {"abc"}},
  };
  for (const LineCase& c : cases) {
    for (const ByteKernels* kernels : RunnableKernels()) {
      for (std::size_t chunk : {SIZE_MAX, std::size_t{1}, std::size_t{3}}) {
        EXPECT_EQ(ReadAll(c.bytes, chunk, *kernels), c.lines)
            << c.what << ", " << kernels->name << ", reads of " << chunk;
      }
    }
  }
}

// Runs of lines where the reader offers them, ReadLine for the rest; a run's lines are
// split by its line ends, and lose the NULs before their CR.
std::vector<std::string> ReadMixed(const std::string& bytes, std::size_t chunk,
                                   const ByteKernels& kernels) {
  LineReader reader(MemorySource(bytes, chunk), "test file", kernels);
  std::vector<std::string> lines;
  while (true) {
    LineRun run = reader.ReadLineRun();
    if (!run.empty()) {
      EXPECT_EQ(run.first_line, lines.size() + 1);
      for (std::size_t at = 0; at < run.bytes.size();) {
        const std::size_t end = run.LineEndFrom(at);
        EXPECT_EQ(run.LineOf(at), run.LineOf(end));
        std::string line(run.bytes.substr(at, end - at));
        while (!line.empty() && line.back() == '\0') line.pop_back();
        EXPECT_EQ(line.find_first_of(std::string("\0\x1a", 2)), std::string::npos);
        lines.push_back(line);
        at = end + 1;
        if (at < run.bytes.size() && run.bytes[at] == '\n') ++at;
      }
      continue;
    }
    if (reader.AtEnd()) break;
    lines.emplace_back(reader.ReadLine());
  }
  EXPECT_EQ(reader.LineNumber(), lines.size());
  return lines;
}

TEST(LineReader, RunsOfLinesReadLikeSingleLines) {
  std::string mixed;
  for (int i = 0; i < 600; ++i) {
    mixed += std::string(static_cast<std::size_t>(i % 37), 'a' + i % 26);
    const char* ends[] = {"\r\n", "\r\n", "\r\n", "\r", "\n", "\n\r", "\n\r\n"};
    mixed += i % 11 == 6 ? std::string("\0\r\n", 3) : std::string(ends[i % 7]);
    if (i % 50 == 49) mixed += "\t";
    if (i % 97 == 13) mixed += std::string("x\0y\r\n", 5);
    if (i % 89 == 3) mixed += "\r\n\r\n\n\r\r";
  }
  std::vector<std::string> expected = ReadAll(mixed);
  for (const ByteKernels* kernels : RunnableKernels()) {
    for (std::size_t chunk : {SIZE_MAX, std::size_t{1}, std::size_t{7}, std::size_t{64}, std::size_t{1000}}) {
      EXPECT_EQ(ReadMixed(mixed, chunk, *kernels), expected) << kernels->name << ", reads of " << chunk;
    }
    std::string near_limit = "a\r\n" + std::string(kLineLimit, 'x') + "\r\nb\r\n";
    EXPECT_EQ(ReadMixed(near_limit, SIZE_MAX, *kernels), ReadAll(near_limit)) << kernels->name;
    std::string ctrl_z = std::string(100, 'a') + "\r\nb\r\n\x1a" "c\r\n";
    EXPECT_EQ(ReadMixed(ctrl_z, SIZE_MAX, *kernels), (Lines{std::string(100, 'a'), "b"})) << kernels->name;
  }
}

TEST(LineReader, CtrlCStopsTheRunsAndTheNextLineRead) {
  std::string lines;
  while (lines.size() < 1000) lines += "a line of text\r\n";
  LineReader reader(MemorySource(lines), "test file");
  ASSERT_FALSE(reader.ReadLineRun().empty());
  NoteInterrupt();
  EXPECT_TRUE(reader.ReadLineRun().empty());
  EXPECT_THROW(reader.ReadLine(), Interrupted);
  ForgetInterrupt();
}

TEST(LineReader, AtEndLooksAheadWithoutConsuming) {
  LineReader reader(MemorySource(std::string("\0", 1)), "test file");
  EXPECT_FALSE(reader.AtEnd());  // a NUL is a byte to read
  EXPECT_FALSE(reader.AtEnd());
  EXPECT_EQ(reader.ReadLine(), "");
  EXPECT_TRUE(reader.AtEnd());
}

TEST(LineReader, ReadPastTheEndFails) {
  for (std::string bytes : {"", "abc\r\n", "abc\r\n\x1a" "x"}) {
    LineReader reader(MemorySource(bytes), "test file");
    while (!reader.AtEnd()) reader.ReadLine();
    EXPECT_THROW(reader.ReadLine(), Failure) << bytes;
  }
}

TEST(LineReader, LineLimitIs32766Bytes) {
  std::string longest(kLineLimit, 'x');
  std::string bytes = "a\r\n" + longest + "\r\n" + longest;
  LineReader reader(MemorySource(bytes, 1000), "test file");
  EXPECT_EQ(reader.ReadLine(), "a");
  EXPECT_EQ(reader.ReadLine().size(), kLineLimit);
  EXPECT_EQ(reader.ReadLine().size(), kLineLimit);

  // NUL bytes do not count towards the limit.
  LineReader with_nuls(MemorySource(longest + std::string(100, '\0') + "\r\n"), "test file");
  EXPECT_EQ(with_nuls.ReadLine().size(), kLineLimit);
}

TEST(LineReader, LongerLineFailsNamingItsLine) {
  std::string bytes = "one\r\ntwo\r\n" + std::string(40'000, 'x') + "\r\n";
  LineReader reader(MemorySource(bytes, 4096), "activity log \"LOG\"");
  reader.ReadLine();
  reader.ReadLine();
  try {
    reader.ReadLine();
    FAIL() << "a 40,000-byte line was read";
  } catch (const Failure& failure) {
    EXPECT_STREQ(failure.what(), "activity log \"LOG\": line 3 is longer than 32766 bytes");
  }
  LineReader just_over(MemorySource(std::string(kLineLimit + 1, 'x')), "f");
  EXPECT_THROW(just_over.ReadLine(), Failure);
}

}  // namespace
}  // namespace brelvik
