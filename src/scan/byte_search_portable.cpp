// The kernels eight bytes at a time in a 64-bit word: what every processor runs, and
// all that one without vector instructions (or with a byte order of its own) has.
#include <bit>
#include <cstdint>
#include <cstring>

#include "scan/byte_search.h"
#include "scan/byte_search_blocks.h"

namespace brelvik::kernels {

namespace {

constexpr std::uint64_t kOnes = 0x0101010101010101u;
constexpr std::uint64_t kHighs = 0x8080808080808080u;

// Byte i of the word is p[i] whatever the host's byte order.
std::uint64_t LoadWord(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  if constexpr (std::endian::native == std::endian::big) {
    word = ((word & 0x00000000FFFFFFFFu) << 32) | ((word >> 32) & 0x00000000FFFFFFFFu);
    word = ((word & 0x0000FFFF0000FFFFu) << 16) | ((word >> 16) & 0x0000FFFF0000FFFFu);
    word = ((word & 0x00FF00FF00FF00FFu) << 8) | ((word >> 8) & 0x00FF00FF00FF00FFu);
  }
  return word;
}

// The high bit of every byte below 0x1B (CR, LF, NUL, Ctrl-Z and other control bytes)
// and of every byte equal to one of `wanted`. A borrow can mark a byte above a marked one
// as well, never miss one: callers test each marked byte.
std::uint64_t LowBytes(std::uint64_t word) { return (word - 0x1B * kOnes) & ~word & kHighs; }
std::uint64_t Equal(std::uint64_t word, std::uint64_t wanted) {
  const std::uint64_t x = word ^ wanted;
  return (x - kOnes) & ~x & kHighs;
}

// kPairs: whether pairs are asked for; without, a word's test is one shorter.
template <bool WithPairs>
struct Words {
  static constexpr bool kPopcount = false;
  static constexpr bool kPairs = WithPairs;
  static std::uint64_t PrefixParity(std::uint64_t x) { return kernels::PrefixParity(x); }
  explicit Words(const Probes& probes)
      : marks(kOnes * static_cast<unsigned char>(probes.mark)),
        firsts(kOnes * static_cast<unsigned char>(probes.pair_first)),
        mark(probes.mark),
        first(probes.pair_first),
        second(probes.pair_second),
        distance(probes.pair_distance) {}

  // Most words hold no byte of interest; the others are taken a marked byte at a time.
  BlockBits Full(const char* p) const {
    std::uint64_t cr = 0, lf = 0, nul = 0, ctrl_z = 0, mark_bits = 0, pair = 0;
    for (int i = 0; i < 64; i += 8) {
      const std::uint64_t word = LoadWord(p + i);
      std::uint64_t marked = LowBytes(word) | Equal(word, marks);
      if constexpr (kPairs) marked |= Equal(word, firsts);
      for (; marked != 0; marked &= marked - 1) {
        const int at = i + std::countr_zero(marked) / 8;
        const char c = p[at];
        const std::uint64_t bit = std::uint64_t{1} << at;
        cr |= c == '\r' ? bit : 0;
        lf |= c == '\n' ? bit : 0;
        nul |= c == '\0' ? bit : 0;
        ctrl_z |= c == kCtrlZ ? bit : 0;
        mark_bits |= c == mark ? bit : 0;
        if constexpr (kPairs) pair |= c == first && p[at + distance] == second ? bit : 0;
      }
    }
    return BlockBits{cr, lf, nul, ctrl_z, mark_bits, pair};
  }

  bool Simple(const char* p, BlockBits& bits) const {
    bits = Full(p);
    return SimpleBlock(p, bits);
  }

  bool Plain(const char* p, BlockBits& bits) const {
    bits = Full(p);
    return (bits.nul | bits.ctrl_z | (bits.lf & ~((bits.cr << 1) | (p[-1] == '\r' ? 1 : 0)))) == 0;
  }

  std::uint64_t marks;
  std::uint64_t firsts;
  char mark;
  char first;
  char second;
  unsigned distance;
};

void MapLines(const char* p, std::size_t size, const Probes& probes, std::size_t line_limit,
              LineMap& map) {
  if (probes.pair_first != '\0') {
    MapLinesWith<Words<true>>(p, size, probes, line_limit, map);
  } else {
    MapLinesWith<Words<false>>(p, size, probes, line_limit, map);
  }
}

}  // namespace

extern const ByteKernels kPortable{"portable", MapLines};

}  // namespace brelvik::kernels
