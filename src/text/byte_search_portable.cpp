// The portable kernels: eight bytes at a time in a 64-bit word, the same on every host
// whatever its byte order (each word is put together from its bytes, first byte lowest).
#include <bit>
#include <cstdint>
#include <cstring>

#include "text/byte_search_window.h"

namespace brelvik::kernels {
namespace {

constexpr std::uint64_t kOnes = 0x0101010101010101;
constexpr std::uint64_t kHigh = 0x8080808080808080;
constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7F;

// Eight bytes as a word, the first in the lowest byte whatever the host's byte order.
std::uint64_t Word(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, 8);
  if constexpr (std::endian::native == std::endian::big) {
#if defined(__GNUC__) || defined(__clang__)
    word = __builtin_bswap64(word);
#else
    std::uint64_t swapped = 0;
    for (int i = 0; i < 8; ++i) swapped |= ((word >> (8 * i)) & 0xFF) << (56 - 8 * i);
    word = swapped;
#endif
  }
  return word;
}

// 0x80 in each byte of `word` that is below n (1 to 0x80), 0 in the others. Exact: no
// carry crosses a byte.
std::uint64_t BytesBelow(std::uint64_t word, unsigned n) {
  return ~(((word & kLow7) + (0x80 - n) * kOnes) | word) & kHigh;
}

// 0x80 in each byte of `word` equal to the byte that `pattern` repeats.
std::uint64_t BytesEqual(std::uint64_t word, std::uint64_t pattern) {
  const std::uint64_t x = word ^ pattern;
  return ~(((x & kLow7) + kLow7) | x) & kHigh;
}

std::uint64_t Repeated(char c) { return kOnes * static_cast<unsigned char>(c); }

// The window's byte at bit b of a mask that Masks gathers word by word: word j's byte k
// (the window's byte 8j + k) stands in bit 8k + j.
int ByteOfBit(int b) { return 8 * (b & 7) + (b >> 3); }

// The rough forms of BytesBelow and BytesEqual, in fewer steps: every byte they find,
// and now and then the byte after one (where the borrow of the subtraction reaches it).
std::uint64_t RoughlyBelow(std::uint64_t word, unsigned n) { return (word - n * kOnes) & ~word & kHigh; }

std::uint64_t RoughlyEqual(std::uint64_t word, std::uint64_t pattern) {
  const std::uint64_t x = word ^ pattern;
  return (x - kOnes) & ~x & kHigh;
}

WindowMasks Masks(const char* p, std::uint64_t mark, std::uint64_t candidate) {
  // Bytes up to 0x1A, and mark and candidate bytes, are rare in text: a rough word test
  // finds them all, a byte test sorts them. The high bits of the eight words' tests go
  // into one word with a shift each.
  std::uint64_t low = 0;
  std::uint64_t wanted = 0;
  for (int j = 0; j < 8; ++j) {
    const std::uint64_t word = Word(p + 8 * j);
    low |= RoughlyBelow(word, kCtrlZ + 1) >> (7 - j);
    wanted |= (RoughlyEqual(word, mark) | RoughlyEqual(word, candidate)) >> (7 - j);
  }
  WindowMasks m{0, 0, 0, 0, false};
  const char mark_byte = static_cast<char>(mark & 0xFF);
  const char candidate_byte = static_cast<char>(candidate & 0xFF);
  for (; low != 0; low &= low - 1) {
    const int i = ByteOfBit(std::countr_zero(low));
    const std::uint64_t bit = std::uint64_t{1} << i;
    const char c = p[i];
    // By arithmetic: CR and LF take turns, a branch on which would mostly be wrong.
    m.cr |= bit & (std::uint64_t{0} - std::uint64_t{c == '\r'});
    m.lf |= bit & (std::uint64_t{0} - std::uint64_t{c == '\n'});
    m.special |= (c == '\0') | (c == kCtrlZ);
  }
  for (; wanted != 0; wanted &= wanted - 1) {
    const int i = ByteOfBit(std::countr_zero(wanted));
    const std::uint64_t bit = std::uint64_t{1} << i;
    m.mark |= bit & (std::uint64_t{0} - std::uint64_t{p[i] == mark_byte});
    m.candidate |= bit & (std::uint64_t{0} - std::uint64_t{p[i] == candidate_byte});
  }
  return m;
}

// A mask gathered as Masks gathers its tests (ByteOfBit) in window order: an 8 x 8 bit
// transpose in three steps of swaps.
std::uint64_t InWindowOrder(std::uint64_t x) {
  std::uint64_t t = (x ^ (x >> 7)) & 0x00AA00AA00AA00AA;
  x ^= t ^ (t << 7);
  t = (x ^ (x >> 14)) & 0x0000CCCC0000CCCC;
  x ^= t ^ (t << 14);
  t = (x ^ (x >> 28)) & 0x00000000F0F0F0F0;
  x ^= t ^ (t << 28);
  return x;
}

struct Set {
  int Count(std::uint64_t bits) const { return CountBits(bits); }
  Special FindSpecial(const char* p) const {
    std::uint64_t nul = 0;
    std::uint64_t ctrl_z = 0;  // whether there is one is all that counts
    for (int j = 0; j < 8; ++j) {
      const std::uint64_t word = Word(p + 8 * j);
      nul |= BytesEqual(word, 0) >> (7 - j);
      ctrl_z |= RoughlyEqual(word, Repeated(kCtrlZ));
    }
    return {InWindowOrder(nul), ctrl_z};
  }
};

std::size_t ScanLines(LineScan& scan) {
  const std::uint64_t mark = Repeated(scan.mark);
  const std::uint64_t candidate = Repeated(scan.candidate);
  const LineScan in = scan;
  ScanOut out = OutOf(in);
  ScanState state;
  std::size_t w = 0;
  for (; in.size - w * 64 >= 64; ++w) {
    const char* p = in.data + w * 64;
    if (!Step(state, Masks(p, mark, candidate), out, w, p, Set{})) break;
  }
  scan.marked_count = state.marked;
  return w;
}

const char* FindLineByte(const char* p, const char* end, char mark, const char*& first_mark) {
  const std::uint64_t marks = Repeated(mark);
  while (p < end) {
    if (end - p >= 8) {
      const std::uint64_t word = Word(p);
      if ((BytesBelow(word, kCtrlZ + 1) | BytesEqual(word, marks)) == 0) {
        p += 8;
        continue;
      }
    }
    for (const char* stop = end - p >= 8 ? p + 8 : end; p < stop; ++p) {
      if (IsLineByte(*p)) return p;
      if (*p == mark && first_mark == nullptr) first_mark = p;
    }
  }
  return end;
}

}  // namespace

const ByteKernels kPortable{KernelSet::kPortable, "portable", ScanLines, FindLineByte};

}  // namespace brelvik::kernels
