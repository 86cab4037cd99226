// Every kernel set this processor runs against a plain model of what it must find: the
// line-end rules a byte at a time, and the windows where a pass must stop.
#include "text/byte_search.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "text/text.h"

namespace brelvik {
namespace {

struct Pass {
  std::size_t windows = 0;
  std::vector<std::uint64_t> line_ends;
  std::vector<std::uint64_t> marks;
  std::vector<std::uint64_t> candidates;
  std::vector<std::uint32_t> lines_before;
  std::vector<std::uint32_t> marked;
  bool operator==(const Pass&) const = default;
};

constexpr char kMark = '#';
constexpr char kCandidate = 'b';

// The pass by the rules, a byte at a time.
Pass ModelPass(const std::string& bytes, std::size_t size) {
  const std::size_t whole = size / 64;
  // Where lines end, and the first window each byte stops the pass at.
  std::vector<bool> ends(size, false);
  std::vector<std::size_t> stop_at;  // windows that cannot be settled
  bool own_lf = false;     // the last byte of the line that counts was an LF of the line
  bool just_ended = false;  // the last byte was a CR that ended a line
  for (std::size_t i = 0; i < size; ++i) {
    const char c = bytes[i];
    if (c == '\r' && !own_lf) {
      ends[i] = true;
      just_ended = true;
      continue;
    }
    if (c == '\n') {
      own_lf = !just_ended;
    } else if (c == '\0') {
      // Taken only in a run of NULs that a line-ending CR closes, after no LF of the line.
      if (own_lf) stop_at.push_back(i / 64);
      if (i + 1 < size && bytes[i + 1] != '\0' && bytes[i + 1] != '\r') stop_at.push_back((i + 1) / 64);
    } else if (c == kCtrlZ) {
      stop_at.push_back(i / 64);
    } else {
      own_lf = false;
    }
    just_ended = false;
  }
  Pass pass;
  std::size_t line_start = 0;
  std::uint32_t lines = 0;
  for (std::size_t w = 0; w < whole; ++w) {
    bool stop = w * 64 + 64 - line_start > kLineLimit;
    for (std::size_t s : stop_at) stop = stop || s == w;
    if (stop) break;
    std::uint64_t line_ends = 0;
    std::uint64_t marks = 0;
    std::uint64_t candidates = 0;
    pass.lines_before.push_back(lines);
    for (std::size_t i = 0; i < 64; ++i) {
      const std::size_t at = w * 64 + i;
      const std::uint64_t bit = std::uint64_t{1} << i;
      if (ends[at]) {
        line_ends |= bit;
        line_start = at + 1;
        ++lines;
      }
      if (bytes[at] == kMark) marks |= bit;
      if (bytes[at] == kCandidate) candidates |= bit;
    }
    pass.line_ends.push_back(line_ends);
    pass.marks.push_back(marks);
    pass.candidates.push_back(candidates);
    if (marks != 0) pass.marked.push_back(static_cast<std::uint32_t>(w));
    ++pass.windows;
  }
  return pass;
}

Pass KernelPass(const ByteKernels& kernels, const std::string& bytes, std::size_t size) {
  const std::size_t whole = size / 64;
  std::vector<WindowInfo> windows(whole);
  std::vector<std::uint32_t> marked(whole);
  LineScan scan;
  scan.data = bytes.data();
  scan.size = size;
  scan.mark = kMark;
  scan.candidate = kCandidate;
  scan.windows = windows.data();
  scan.marked = marked.data();
  Pass pass;
  pass.windows = kernels.scan_lines(scan);
  for (std::size_t w = 0; w < pass.windows; ++w) {
    pass.line_ends.push_back(windows[w].line_ends);
    pass.marks.push_back(windows[w].marks);
    pass.candidates.push_back(windows[w].candidates);
    pass.lines_before.push_back(windows[w].lines_before);
  }
  pass.marked.assign(marked.begin(), marked.begin() + static_cast<std::ptrdiff_t>(scan.marked_count));
  return pass;
}

// Bytes drawn from those the kernels look for, in short stretches of plain lines or
// one at a time.
std::string RandomBytes(std::mt19937& random, std::size_t size, int plainness) {
  static const char kBytes[] = {'\r', '\n', '\0', kCtrlZ, '\t', '#', 'b', 'n', 'x', ' ', '\xb3', '\x1b'};
  static const char* const kStretches[] = {"abc#def\r\n", "xbps on 99\r\n", "lone\r", "nul\0\r\n",
                                           "lf\n\rcr\r\n", "\r\n\r\n", "a\n\r\n\rb\r"};
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kBytes - 1);
  std::uniform_int_distribution<std::size_t> stretch(0, std::size(kStretches) - 1);
  std::uniform_int_distribution<int> percent(0, 99);
  std::string bytes;
  while (bytes.size() < size) {
    if (percent(random) < plainness) {
      const char* s = kStretches[stretch(random)];
      bytes.append(s, s == kStretches[3] ? 6 : std::char_traits<char>::length(s));
    } else {
      bytes += kBytes[pick(random)];
    }
  }
  bytes.resize(size);
  return bytes;
}

TEST(ByteSearch, EveryKernelSetFindsWhatTheRulesSay) {
  std::mt19937 random(4711);
  for (int round = 0; round < 4000; ++round) {
    const std::size_t size = static_cast<std::size_t>(round % 700);
    // Bytes after the data as the reader's buffer has them: there, but not searched.
    std::string bytes = RandomBytes(random, size + 64, 60 + round % 41);
    const Pass model = ModelPass(bytes, size);
    for (const ByteKernels* kernels : RunnableKernels()) {
      ASSERT_EQ(KernelPass(*kernels, bytes, size), model) << kernels->name << ", round " << round;

      const char* p = bytes.data() + round % 3;
      const char* end = bytes.data() + size;
      if (p > end) continue;
      const char* model_mark = nullptr;
      const char* model_hit = end;
      for (const char* q = p; q < end; ++q) {
        if (IsLineByte(*q)) {
          model_hit = q;
          break;
        }
        if (*q == kMark && model_mark == nullptr) model_mark = q;
      }
      const char* mark = nullptr;
      ASSERT_EQ(kernels->find_line_byte(p, end, kMark, mark), model_hit) << kernels->name << ", round " << round;
      ASSERT_EQ(mark, model_mark) << kernels->name << ", round " << round;
    }
  }
}

TEST(ByteSearch, APassStopsWhereTheRulesNeedLinesOneByOne) {
  struct Row {
    const char* what;
    std::string bytes;
    std::size_t windows;
  } rows[] = {
      {"plain lines", std::string(62, 'a') + "\r\n" + std::string(62, 'b') + "\r\n", 2},
      {"lone CR and LF CR inside lines", std::string(60, 'a') + "\n\rb\r" + std::string(62, 'b') + "\r\n", 2},
      {"a Ctrl-Z", std::string(62, 'a') + "\r\n" + "b\x1a" + std::string(60, 'b') + "\r\n", 1},
      {"NULs before a line's CR", std::string(60, 'a') + std::string(2, '\0') + "\r\n" + std::string(62, 'b') + "\r\n", 2},
      {"a NUL inside a line", std::string(62, 'a') + "\r\n" + std::string("b\0c", 3) + std::string(59, 'b') + "\r\n", 1},
      {"a NUL after an LF of the line", std::string(62, 'a') + "\r\n" + std::string("b\n\0\r", 4) + std::string(58, 'b') + "\r\n", 1},
      {"a NUL after a line's LF", std::string(62, 'a') + "\r\n" + std::string("\0\r", 2) + std::string(60, 'b') + "\r\n", 2},
      {"a NUL ending a window, then a letter", std::string(61, 'a') + "\r\n" + std::string(1, '\0') + std::string(62, 'b') + "\r\n", 1},
      {"a NUL ending a window, then its CR", std::string(61, 'a') + "\r\n" + std::string(1, '\0') + "\r" + std::string(61, 'b') + "\r\n", 2},
      {"less than a window", "ab\r\n", 0},
  };
  for (const Row& row : rows) {
    std::string bytes = row.bytes + std::string(64, 'z');
    EXPECT_EQ(ModelPass(bytes, row.bytes.size()).windows, row.windows) << row.what << ", model";
    for (const ByteKernels* kernels : RunnableKernels()) {
      EXPECT_EQ(KernelPass(*kernels, bytes, row.bytes.size()).windows, row.windows)
          << row.what << ", " << kernels->name;
    }
  }

  // A line that may pass the limit is left to the line-at-a-time reading.
  std::string gap = std::string(62, 'a') + "\r\n" + std::string(kLineLimit, 'x') + "\r\n";
  for (const ByteKernels* kernels : RunnableKernels()) {
    Pass pass = KernelPass(*kernels, gap, gap.size());
    EXPECT_EQ(pass.windows, (kLineLimit + 64) / 64) << kernels->name;
    EXPECT_EQ(pass.line_ends[0], std::uint64_t{1} << 62) << kernels->name;
  }
}

TEST(ByteSearch, EveryProcessorRunsThePortableSetAndTheBestIsTheLast) {
  auto sets = RunnableKernels();
  ASSERT_FALSE(sets.empty());
  EXPECT_EQ(sets.front()->set, KernelSet::kPortable);
  EXPECT_EQ(&BestKernels(), sets.back());
}

}  // namespace
}  // namespace brelvik
