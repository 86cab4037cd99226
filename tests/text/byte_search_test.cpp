// Every vector kernel against its portable form on bytes full of what the kernels look
// for, at every alignment and length; the portable forms against the rules they keep.
#include "text/byte_search.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

namespace brelvik {
namespace {

#if defined(BRELVIK_SSE2_KERNELS)

// Bytes drawn mostly from those the kernels look for.
std::string RandomBytes(std::mt19937& random, std::size_t size, int plainness) {
  static const char kBytes[] = {'\r', '\n', '\0', kCtrlZ, '\t', '#', 'b', 'n', 'x', ' ', '\xb3', '\x1b'};
  std::uniform_int_distribution<int> pick(0, static_cast<int>(sizeof kBytes) - 1);
  std::uniform_int_distribution<int> percent(0, 99);
  std::string bytes;
  while (bytes.size() < size) {
    if (percent(random) < plainness) {
      bytes += percent(random) < 50 ? "abc#def\r\n" : "xbps on 99\r\n";
    } else {
      bytes += kBytes[pick(random)];
    }
  }
  bytes.resize(size);
  return bytes;
}

struct Found {
  std::vector<std::size_t> at;
  bool operator==(const Found&) const = default;
};

TEST(ByteSearch, Sse2KernelsGiveThePortableResults) {
  std::mt19937 random(4711);
  for (int round = 0; round < 3000; ++round) {
    const std::size_t size = static_cast<std::size_t>(round % 200);
    std::string bytes = RandomBytes(random, size + 64, round % 100);
    const char* p = bytes.data();
    const char* end = p + size;
    const char mark = round % 3 == 0 ? '#' : 'b';

    EXPECT_EQ(sse2::FindLineByte(p, end), portable::FindLineByte(p, end)) << round;
    const char* sse2_mark = nullptr;
    const char* portable_mark = nullptr;
    EXPECT_EQ(sse2::FindLineByte(p, end, mark, sse2_mark),
              portable::FindLineByte(p, end, mark, portable_mark)) << round;
    EXPECT_EQ(sse2_mark, portable_mark) << round;

    Window a = sse2::Scan64(p, mark);
    Window b = portable::Scan64(p, mark);
    EXPECT_EQ(a.line_bytes, b.line_bytes) << round;
    EXPECT_EQ(a.marks, b.marks) << round;

    PlainBlocks x = sse2::CheckPlainBlocks(p, end);
    PlainBlocks y = portable::CheckPlainBlocks(p, end);
    EXPECT_EQ(x.end, y.end) << round;
    EXPECT_EQ(x.crs, y.crs) << round;
    EXPECT_EQ(x.carry, y.carry) << round;
    EXPECT_EQ(x.stopped, y.stopped) << round;

    Found sse2_hashes, portable_hashes;
    sse2::ForEachByte(p, size, mark, [&](std::size_t i) { sse2_hashes.at.push_back(i); });
    portable::ForEachByte(p, size, mark, [&](std::size_t i) { portable_hashes.at.push_back(i); });
    EXPECT_EQ(sse2_hashes, portable_hashes) << round;

    // Every pair, then only the first from the end that the caller takes.
    for (std::size_t wanted : {std::size_t{0}, std::size_t{2}}) {
      Found sse2_pairs, portable_pairs;
      sse2::FindPairBackwards(p, size, 'b', 'n', 5, [&](std::size_t i) {
        sse2_pairs.at.push_back(i);
        return wanted != 0 && sse2_pairs.at.size() == wanted;
      });
      portable::FindPairBackwards(p, size, 'b', 'n', 5, [&](std::size_t i) {
        portable_pairs.at.push_back(i);
        return wanted != 0 && portable_pairs.at.size() == wanted;
      });
      EXPECT_EQ(sse2_pairs, portable_pairs) << round;
    }
  }
}

TEST(ByteSearch, Sse2PlainBlocksOverLongRuns) {
  // Past 255 blocks the SSE2 form adds up its CR counts in steps.
  std::string lines;
  while (lines.size() < 20'000) lines += "Connected at 2400 bps on 09-28-92\r\n";
  PlainBlocks x = sse2::CheckPlainBlocks(lines.data(), lines.data() + lines.size());
  PlainBlocks y = portable::CheckPlainBlocks(lines.data(), lines.data() + lines.size());
  EXPECT_EQ(x.crs, y.crs);
  EXPECT_EQ(x.end, y.end);
  EXPECT_FALSE(x.stopped);
}

#endif

TEST(ByteSearch, PlainBlocksStopAtWhatIsNotPlain) {
  struct Row {
    const char* what;
    std::string bytes;
    std::size_t end;  // where the plain blocks end
    std::uint64_t crs;
    bool carry;
    bool stopped;
  } rows[] = {
      {"two plain blocks", std::string(14, 'a') + "\r\n" + std::string(14, 'b') + "\r\n", 32, 2,
       false, false},
      {"a CR on a block's last byte", std::string(15, 'a') + "\r\n" + std::string(14, 'b'), 16, 1,
       true, false},
      {"a lone LF", std::string(14, 'a') + "\r\n" + "b\nc" + std::string(13, 'd'), 16, 1, false,
       true},
      {"a lone CR", std::string(14, 'a') + "\r\n" + "b\rc" + std::string(13, 'd'), 16, 1, false,
       true},
      {"a NUL", std::string(14, 'a') + "\r\n" + std::string("b\0c", 3) + std::string(13, 'd'), 16,
       1, false, true},
      {"a Ctrl-Z", std::string(14, 'a') + "\r\n" + "b\x1a" + std::string(14, 'd'), 16, 1, false,
       true},
      {"less than a block", "ab\r\n", 0, 0, false, false},
  };
  for (const Row& row : rows) {
    const char* p = row.bytes.data();
    PlainBlocks blocks = CheckPlainBlocks(p, p + row.bytes.size());
    EXPECT_EQ(blocks.end - p, static_cast<std::ptrdiff_t>(row.end)) << row.what;
    EXPECT_EQ(blocks.crs, row.crs) << row.what;
    EXPECT_EQ(blocks.carry, row.carry) << row.what;
    EXPECT_EQ(blocks.stopped, row.stopped) << row.what;
  }

  // A line that may be longer than the limit is left to the line-at-a-time reading.
  std::string gap = std::string(14, 'a') + "\r\n" + std::string(kLineLimit, 'x') + "\r\n";
  PlainBlocks blocks = CheckPlainBlocks(gap.data(), gap.data() + gap.size());
  EXPECT_TRUE(blocks.stopped);
  EXPECT_EQ(blocks.crs, 1u);
}

}  // namespace
}  // namespace brelvik
