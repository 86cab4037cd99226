// The kernels sixteen bytes at a time with SSE2, which every x86-64 processor has.
#include "scan/byte_search.h"

#if defined(BRELVIK_KERNELS_X86_64)
#include <emmintrin.h>

#include <bit>
#include <cstdint>

#include "scan/byte_search_blocks.h"

namespace brelvik::kernels {

namespace {

// Turns each 64-byte block into 64-bit masks, bit i for byte i, of line-end bytes, NULs, Ctrl-Z
// and the probes' bytes. MapLines picks the variant with or without pairs and passes it to
// MapLinesWith as a type. Blocks are read in four unaligned loads, so they may start at any
// address.
__m128i Load(const char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
std::uint64_t Bits(__m128i v) { return static_cast<unsigned>(_mm_movemask_epi8(v)); }

template <bool WithPairs>
struct Sse2 {
  static constexpr bool kPairs = WithPairs;
  static std::uint64_t PrefixParity(std::uint64_t x) { return kernels::PrefixParity(x); }
  static constexpr bool kPopcount = false;  // not every x86-64 processor has POPCNT
  explicit Sse2(const Probes& probes)
      : mark(_mm_set1_epi8(probes.mark)),
        first(_mm_set1_epi8(probes.pair_first)),
        second(_mm_set1_epi8(probes.pair_second)),
        distance(probes.pair_distance) {}

  BlockBits Full(const char* p) const {
    BlockBits bits{0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 64; i += 16) {
      const __m128i block = Load(p + i);
      // The 64-bit result of Bits lets the shift reach 48: a CR at byte 3 of the second load
      // becomes bit 19.
      bits.cr |= Bits(_mm_cmpeq_epi8(block, _mm_set1_epi8('\r'))) << i;
      bits.lf |= Bits(_mm_cmpeq_epi8(block, _mm_set1_epi8('\n'))) << i;
      bits.nul |= Bits(_mm_cmpeq_epi8(block, _mm_setzero_si128())) << i;
      bits.ctrl_z |= Bits(_mm_cmpeq_epi8(block, _mm_set1_epi8(kCtrlZ))) << i;
      bits.mark |= Bits(_mm_cmpeq_epi8(block, mark)) << i;
      bits.pair |= Pairs(block, p + i) << i;
    }
    return bits;
  }

  bool Simple(const char* p, BlockBits& bits) const {
    bits = Full(p);
    return SimpleBlock(p, bits);
  }

  bool Plain(const char* p, BlockBits& bits) const {
    const __m128i cr = _mm_set1_epi8('\r');
    __m128i wrong = _mm_setzero_si128();
    // The lf, nul and ctrl_z fields are left as they were.
    bits.cr = bits.mark = bits.pair = 0;
    for (int i = 0; i < 64; i += 16) {
      const __m128i block = Load(p + i);
      const __m128i is_cr = _mm_cmpeq_epi8(block, cr);
      // Loaded one byte back, so an LF at byte 0 is judged by p[-1], which must be readable.
      const __m128i after_cr = _mm_cmpeq_epi8(Load(p + i - 1), cr);
      wrong = _mm_or_si128(wrong, _mm_andnot_si128(after_cr, _mm_cmpeq_epi8(block, _mm_set1_epi8('\n'))));
      wrong = _mm_or_si128(wrong, _mm_cmpeq_epi8(block, _mm_setzero_si128()));
      wrong = _mm_or_si128(wrong, _mm_cmpeq_epi8(block, _mm_set1_epi8(kCtrlZ)));
      bits.cr |= Bits(is_cr) << i;
      bits.mark |= Bits(_mm_cmpeq_epi8(block, mark)) << i;
      bits.pair |= Pairs(block, p + i) << i;
    }
    return Bits(wrong) == 0;
  }

  std::uint64_t Pairs(__m128i block, const char* p) const {
    if constexpr (!kPairs) return 0;
    // The second byte may lie past the block: the last load reads up to p[distance + 15].
    return Bits(_mm_and_si128(_mm_cmpeq_epi8(block, first), _mm_cmpeq_epi8(Load(p + distance), second)));
  }

  __m128i mark;
  __m128i first;
  __m128i second;
  unsigned distance;
};

void MapLines(const char* p, std::size_t size, const Probes& probes, std::size_t line_limit,
              LineMap& map) {
  // A NUL as first pair byte means no pairs are wanted; choosing here keeps that test out of the
  // block loop.
  if (probes.pair_first != '\0') {
    MapLinesWith<Sse2<true>>(p, size, probes, line_limit, map);
  } else {
    MapLinesWith<Sse2<false>>(p, size, probes, line_limit, map);
  }
}

}  // namespace

// Without extern, a namespace-scope const would be local to this file.
extern const ByteKernels kSse2{"sse2", MapLines};

}  // namespace brelvik::kernels

#endif
