// The mask step eight bytes at a time in a 64-bit word: what every processor runs, and
// all that one without vector instructions (or with a byte order of its own) has.
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "scan/byte_search.h"
#include "text/words.h"
#include "scan/line_map.h"

namespace brelvik::kernels {
namespace {

constexpr std::uint64_t kLows = ~kHighs;

struct Words {
  static constexpr bool kPopcount = false;
  static constexpr bool kFewBytesAtATime = true;  // a probe's bytes near it: each found looked at
  // The high bit of each byte of the word that is the byte `bytes` holds eight times, exactly.
  static std::uint64_t Equal(std::uint64_t word, std::uint64_t bytes) {
    const std::uint64_t x = word ^ bytes;
    return ~(((x & kLows) + kLows) | x) & kHighs;
  }
  // The high bits of the eight bytes as eight bits, byte 0 lowest.
  static std::uint64_t Gather(std::uint64_t highs) {
    return ((highs >> 7) * 0x0102040810204080u) >> 56;
  }

  // Most words hold none of the bytes: the cheap, inexact test of the high bit after a
  // borrow (which can mark a byte above a marked one, never miss one) passes them over,
  // one test for all the bytes below 0x1B (the line bytes) at once. A marked word is
  // compared exactly for the line ends, then for the bytes not below 0x1B; one that holds
  // still more is taken a byte at a time if it has a few marked bytes, else whole.
  template <std::size_t N>
  struct Wanted {
    std::array<char, N> bytes;
    std::array<std::uint64_t, N> words;  // each byte in all eight places
    std::array<bool, N> low;             // below 0x1B
    std::array<bool, N> high;            // 0x80 and above
    bool any_low;
  };
  template <std::size_t N>
  static Wanted<N> Want(const std::array<char, N>& bytes) {
    Wanted<N> wanted{bytes, {}, {}, {}, false};
    for (std::size_t i = 0; i < N; ++i) {
      wanted.words[i] = kOnes * static_cast<unsigned char>(bytes[i]);
      wanted.low[i] = static_cast<unsigned char>(bytes[i]) < 0x1B;
      wanted.high[i] = static_cast<unsigned char>(bytes[i]) >= 0x80;
      wanted.any_low = wanted.any_low || wanted.low[i];
    }
    return wanted;
  }
  template <std::size_t N>
  static void Masks(const char* p, const Wanted<N>& wanted, std::uint64_t (&masks)[N]) {
    const std::array<char, N>& bytes = wanted.bytes;
    for (std::size_t i = 0; i < N; ++i) masks[i] = 0;
#if defined(__GNUC__)
#pragma GCC unroll 8  // each word's place a constant, and no count kept
#endif
    for (int at = 0; at < 64; at += 8) {
      const std::uint64_t word = LoadWord(p + at);
      // A wanted byte below 0x80 matches only a byte of the word below 0x80, and the
      // borrow test also marks bytes of 0x80 and above: one mask of the word's bytes
      // below 0x80 takes those out for every such test at once.
      std::uint64_t borrows = wanted.any_low ? word - 0x1B * kOnes : 0;
      std::uint64_t high_marked = 0;
      for (std::size_t i = 0; i < N; ++i) {
        if (wanted.low[i]) continue;
        const std::uint64_t x = word ^ wanted.words[i];
        if (wanted.high[i]) {
          high_marked |= (x - kOnes) & ~x;
        } else {
          borrows |= x - kOnes;
        }
      }
      std::uint64_t marked = ((borrows & ~word) | high_marked) & kHighs;
      if (marked == 0) continue;
      if constexpr (N >= 2) {
        // Most marked words hold a line end and nothing else: the first two bytes
        // wanted, CR and LF. The first compared exactly; the word holds only those two
        // when every other byte marked is the second, as a word with it in their places
        // and nothing elsewhere shows. (The bytes wanted differ: a word that holds only
        // those two holds none of the others.)
        const std::uint64_t first = Equal(word, wanted.words[0]);
        const std::uint64_t others = marked & ~first;
        const std::uint64_t places = others >> 7;  // a 1 in each of their bytes
        if ((word & (places * 0xFF)) == places * static_cast<unsigned char>(bytes[1])) {
          masks[0] |= Gather(first) << at;
          masks[1] |= Gather(others) << at;
          continue;
        }
        const std::uint64_t second = Equal(word, wanted.words[1]);
        // The next most likely: besides them only bytes not below 0x1B, a door text's '#'.
        std::uint64_t equal[N];
        std::uint64_t seen = first | second;
        for (std::size_t i = 2; i < N; ++i) {
          equal[i] = wanted.low[i] ? 0 : Equal(word, wanted.words[i]);
          seen |= equal[i];
        }
        if (seen == marked) {
          masks[0] |= Gather(first) << at;
          masks[1] |= Gather(second) << at;
          for (std::size_t i = 2; i < N; ++i) {
            if (!wanted.low[i]) masks[i] |= Gather(equal[i]) << at;
          }
          continue;
        }
      }
      const std::uint64_t rest = marked & (marked - 1);
      // One or two a byte at a time, more whole (set 2026-12-24 on x86-64, an AMD EPYC
      // with AVX-512 in a virtual machine).
      if ((rest & (rest - 1)) == 0) {
        for (; marked != 0; marked &= marked - 1) {
          const int byte = std::countr_zero(marked) / 8;
          const char c = p[at + byte];
          const std::uint64_t bit = std::uint64_t{1} << (at + byte);
          for (std::size_t i = 0; i < N; ++i) masks[i] |= c == bytes[i] ? bit : 0;
        }
      } else {
        for (std::size_t i = 0; i < N; ++i) masks[i] |= Gather(Equal(word, wanted.words[i])) << at;
      }
    }
  }
};

}  // namespace

extern const ByteKernels kPortable{"portable", MapLines<Words>, LastPair<Words>};

}  // namespace brelvik::kernels
