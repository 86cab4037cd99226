// Each kernel tested here (scan/tested_kernels.h) against the line-end rules taken a
// byte at a time.
#include "scan/byte_search.h"

#include <gtest/gtest.h>

#include <bit>
#include <random>
#include <string>
#include <vector>

#include "scan/kernel_check.h"
#include "text/text.h"
#include "support/memory_source.h"

namespace brelvik {
namespace {

class ByteSearchKernel : public testing::KernelTest {};
INSTANTIATE_KERNEL_TESTS(ByteSearchKernel);

TEST(ByteSearch, EveryKernelThisMachineMustTestIsTested) { testing::ExpectEveryKernelTested(); }

// The bytes of a map's data with room around them for what a kernel reads: `before`
// (how the line before ended) in the kMapReadsBefore bytes in front, `after` filling the
// kMapReadsAfter behind.
struct Framed {
  Framed(const std::string& data, const std::string& before, char after)
      : bytes(std::string(kMapReadsBefore - before.size(), '\0') + before + data +
              std::string(kMapReadsAfter, after)),
        p(bytes.data() + kMapReadsBefore),
        size(data.size()) {}
  std::string bytes;
  const char* p;
  std::size_t size;
};

// Random bytes rich in what the rules treat specially, in stretches of one shape.
std::string RandomBytes(std::mt19937& random, std::size_t size) {
  // Control bytes beside the line bytes among them: a test one bit too loose takes them.
  static const char kBytes[] = {'\r', '\n', '\0', 'a',    'b',    'n', '#', ' ', '9',
                                '\t', '\x0b', '\x0c', '\x1b', '\xb3', 'D', ':', 'p'};
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kBytes - 1);
  std::uniform_int_distribution<int> roll(0, 999);
  std::string bytes;
  while (bytes.size() < size) {
    const int r = roll(random);
    if (r < 300) {
      bytes += r < 50 ? "DOOR #: 7 executed" : "text ab##n  bps on 92";
      bytes += r < 100 ? "\r\n" : r < 150 ? "\r" : r < 200 ? std::string("\0\r\n", 3) : "\n\r";
    } else if (r < 302) {
      bytes += '\x1a';
    } else {
      bytes += kBytes[pick(random)];
    }
  }
  bytes.resize(size);
  return bytes;
}

// The CRs that end lines in `bytes`, as the reader's ReadLine finds them; reading stops
// at a Ctrl-Z. A CR on the last byte is left out (its LF may come).
std::vector<std::size_t> LineEnds(const std::string& bytes) {
  std::vector<std::size_t> ends;
  LineReader reader(MemorySource(bytes), "bytes");
  std::size_t at = 0;  // where the next line starts
  while (!reader.AtEnd()) {
    const std::string_view line = reader.ReadLine();
    // The line's bytes, NULs included, run to the first CR that is not right after an LF
    // the line kept: the reader gathers the line in place, so its text ends at that CR.
    std::size_t end = at;
    for (std::size_t kept = 0; end < bytes.size(); ++end) {
      if (bytes[end] == '\0') continue;
      if (kept == line.size()) break;
      ++kept;
    }
    if (end >= bytes.size() || bytes[end] != '\r' || end + 1 == bytes.size()) break;
    ends.push_back(end);
    at = end + 1 + (bytes[end + 1] == '\n' ? 1 : 0);
  }
  return ends;
}

TEST_P(ByteSearchKernel, MapLinesKeepsTheLineEndRules) {
  std::mt19937 random(11);
  const Probes probes{true, true};
  for (int round = 0; round < 400; ++round) {
    const std::size_t size = 1 + static_cast<std::size_t>(round) * 7 % 2000;
    // The bytes before the data end a line (or stand before the buffer).
    static const std::string kBefore[] = {"", "\r\n", std::string(14, 'D') + "x\r"};
    const Framed framed(RandomBytes(random, size), kBefore[round % 3], 'z');
    const char* p = framed.p;
    LineMap map(size);
    Kernels().map_lines(p, size, probes, kLineLimit, map);
    const std::uint64_t* ends = map.ends;
    const std::uint64_t* dirty = map.dirty;
    const std::uint64_t* mark_bytes = map.mark_bytes;
    const std::string where = "round " + std::to_string(round);

    // The ends found are the first ones the rules give, and the run ends with a line.
    const std::vector<std::size_t> all = LineEnds(std::string(p, size));
    std::vector<std::size_t> found;
    for (std::size_t i = 0; i < map.size; ++i) {
      if ((ends[i / 64] >> (i % 64)) & 1) found.push_back(i);
    }
    ASSERT_LE(found.size(), all.size()) << where;
    ASSERT_EQ(found, std::vector<std::size_t>(all.begin(),
                                              all.begin() + static_cast<long>(found.size())))
        << where;
    ASSERT_EQ(map.lines, found.size()) << where;
    if (found.empty()) {
      ASSERT_EQ(map.size, 0u) << where;
    } else {
      const std::size_t last = found.back();
      ASSERT_EQ(map.size, last + 1 + (p[last + 1] == '\n' ? 1 : 0)) << where;
    }
    // Lines are left out only before what the rules take one at a time.
    if (!map.stopped) {
      ASSERT_EQ(found.size(), all.size()) << where;
    }
    // The dirty lines are those with NULs between two ordinary bytes of their text.
    auto ordinary = [](char c) { return c != '\r' && c != '\n' && c != '\0' && c != '\x1a'; };
    for (std::size_t line = 0, start = 0; line < found.size(); ++line) {
      bool holds = false;
      char before = '\n';  // the last byte other than NUL, or none yet
      for (std::size_t i = start; i < found[line]; ++i) {
        if (p[i] == '\0') continue;
        holds = holds || (ordinary(p[i]) && ordinary(before) && i > start && p[i - 1] == '\0');
        before = p[i];
      }
      EXPECT_EQ(((dirty[found[line] / 64] >> (found[line] % 64)) & 1) != 0, holds)
          << where << ", the line ending at " << found[line];
      start = found[line] + 1 + (p[found[line] + 1] == '\n' ? 1 : 0);
    }
    // Every '#' of the run, a door text's or not.
    for (std::size_t i = 0; i < map.size; ++i) {
      ASSERT_EQ((mark_bytes[i / 64] >> (i % 64)) & 1, p[i] == kDoorMark.byte ? 1u : 0u)
          << where << ", byte " << i;
    }

    // The words listed hold exactly the marks and pairs of the run.
    auto check = [&](const MapWord* words, std::size_t count, auto&& is_one,
                     const char* what) {
      std::size_t at = 0;
      for (std::size_t w = 0; w * 64 < map.size; ++w) {
        std::uint64_t bits = 0;
        for (std::size_t i = 64 * w; i < std::min(map.size, 64 * w + 64); ++i) {
          if (is_one(i)) bits |= std::uint64_t{1} << (i % 64);
        }
        if (bits == 0) continue;
        ASSERT_LT(at, count) << where << ", " << what;
        EXPECT_EQ(words[at].word, w) << where << ", " << what;
        EXPECT_EQ(words[at].bits, bits) << where << ", " << what << " word " << w;
        std::size_t before = 0;
        while (before < found.size() && found[before] < 64 * w) ++before;
        // Pairs are asked for: which bytes stand after an odd number of line ends.
        std::uint64_t odd = 0;
        for (std::size_t i = 64 * w, ended = before; i < 64 * w + 64; ++i) {
          while (ended < found.size() && found[ended] <= i) ++ended;
          if (ended % 2 != 0) odd |= std::uint64_t{1} << (i % 64);
        }
        const std::uint64_t in_run = map.size - 64 * w >= 64
                                         ? ~std::uint64_t{0}
                                         : (std::uint64_t{1} << (map.size - 64 * w)) - 1;
        EXPECT_EQ(words[at].odd_lines & in_run, odd & in_run)
            << where << ", " << what << " word " << w;
        ++at;
      }
      EXPECT_EQ(at, count) << where << ", " << what;
    };
    check(
        map.marks, map.mark_words,
        [&](std::size_t i) { return p[i] == '#' && p[i - 5] == 'D' && p[i + 1] == ':'; },
        "marks");
    check(
        map.pairs, map.pair_words,
        [&](std::size_t i) { return p[i] == 'b' && p[i + 1] == 'p' && p[i + 5] == 'n'; },
        "pairs");
  }
}

TEST_P(ByteSearchKernel, LastPairFindsTheLastConfirmedPairInItsRange) {
  std::mt19937 random(13);
  std::uniform_int_distribution<int> roll(0, 99);
  for (int round = 0; round < 300; ++round) {
    std::string data;
    while (data.size() < static_cast<std::size_t>(round) * 5) {
      const int r = roll(random);
      data += r < 5    ? "bps on"
               : r < 10 ? "bpxxn"
               : r < 20 ? "b"
               : r < 30 ? "p"
               : r < 40 ? "n"
                        : "x";
    }
    const Framed framed(data, "", 'n');
    const std::size_t size = framed.size;
    const char* p = framed.p;
    std::uniform_int_distribution<std::size_t> pick(0, size);
    std::size_t from = pick(random);
    std::size_t before = pick(random);
    if (from > before) std::swap(from, before);
    std::size_t expected = SIZE_MAX;
    for (std::size_t i = from; i < before; ++i) {
      if (p[i] == 'b' && p[i + 1] == 'p' && p[i + 5] == 'n') expected = i;
    }
    EXPECT_EQ(Kernels().last_pair(p, from, before), expected)
        << "round " << round << ", from " << from << " before " << before;
  }
}

TEST_P(ByteSearchKernel, MapLinesStopsBeforeWhatLinesMustBeReadOneAtATime) {
  const std::string line = "a line of text\r\n";
  struct Row {
    const char* what;
    std::string trouble;
  } rows[] = {
      {"a Ctrl-Z",
       "ab\x1a"
       "cd\r\n"},
      {"a line that may be too long", std::string(kLineLimit, 'x') + "\r\n"},
  };
  for (const Row& row : rows) {
    std::string lines;
    for (int i = 0; i < 10; ++i) lines += line;
    const Framed framed(lines + row.trouble + line, "\r\n", 'z');
    LineMap map(framed.size);
    Kernels().map_lines(framed.p, framed.size, Probes{}, kLineLimit, map);
    EXPECT_TRUE(map.stopped) << row.what;
    EXPECT_EQ(map.size, lines.size()) << row.what;
    EXPECT_EQ(map.lines, 10u) << row.what;
  }
}

// Every count of words, past the eights and short of them, dense and sparse.
TEST(ByteSearch, CountBitsInCountsEveryWord) {
  std::mt19937_64 random(5);
  for (std::size_t n = 0; n <= 40; ++n) {
    for (const std::uint64_t keep : {~std::uint64_t{0}, std::uint64_t{0x8000000100000001u}}) {
      std::vector<std::uint64_t> words(n);
      std::size_t expected = 0;
      for (std::uint64_t& word : words) {
        word = random() & keep;
        expected += static_cast<std::size_t>(std::popcount(word));
      }
      EXPECT_EQ(CountBitsIn(words.data(), n), expected) << n << " words";
    }
  }
}

}  // namespace
}  // namespace brelvik
