// The SSE2 kernels: sixteen bytes a comparison; every x86-64 processor has them.
#include "text/byte_search_window.h"

#if defined(BRELVIK_SSE2_KERNELS)
#include <emmintrin.h>

#include <bit>
#include <cstdint>

namespace brelvik::kernels {
namespace {

__m128i Load(const char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// Comparison results (0 or 0xFF a byte) of the window's four quarters as its 64 bits.
std::uint64_t Mask(__m128i a, __m128i b, __m128i c, __m128i d) {
  auto bits = [](__m128i v) {
    return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(v)));
  };
  // Each quarter gives sixteen bits, the first byte lowest. A match at window byte 35 is byte 3 of
  // c, so bit 3 moves up by 32 to bit 35. The bits are widened to 64 before the shifts, which
  // would otherwise run past a 32-bit value.
  return bits(a) | bits(b) << 16 | bits(c) << 32 | bits(d) << 48;
}

struct Patterns {
  __m128i cr;
  __m128i lf;
  __m128i ctrl_z;
  __m128i mark;
  __m128i candidate;
};

// Gives exact positions for the four patterns but only a yes or no for NUL and Ctrl-Z, whose
// places Set::FindSpecial works out.
WindowMasks Masks(const char* p, const Patterns& k) {
  const __m128i q[4] = {Load(p), Load(p + 16), Load(p + 32), Load(p + 48)};
  auto equal = [&q](__m128i pattern) {
    return Mask(_mm_cmpeq_epi8(q[0], pattern), _mm_cmpeq_epi8(q[1], pattern),
                _mm_cmpeq_epi8(q[2], pattern), _mm_cmpeq_epi8(q[3], pattern));
  };
  const __m128i zero = _mm_setzero_si128();
  __m128i special = zero;
  for (const __m128i& v : q) {
    // Results of all four quarters are merged, which loses the position but leaves a single test
    // at the end.
    special = _mm_or_si128(special, _mm_or_si128(_mm_cmpeq_epi8(v, zero), _mm_cmpeq_epi8(v, k.ctrl_z)));
  }
  return WindowMasks{equal(k.cr), equal(k.lf), equal(k.mark), equal(k.candidate),
                     _mm_movemask_epi8(special) != 0};
}

struct Set {
  __m128i ctrl_z;
  int Count(std::uint64_t bits) const { return CountBits(bits); }
  Special FindSpecial(const char* p) const {
    const __m128i q[4] = {Load(p), Load(p + 16), Load(p + 32), Load(p + 48)};
    const __m128i zero = _mm_setzero_si128();
    return {Mask(_mm_cmpeq_epi8(q[0], zero), _mm_cmpeq_epi8(q[1], zero), _mm_cmpeq_epi8(q[2], zero),
                 _mm_cmpeq_epi8(q[3], zero)),
            Mask(_mm_cmpeq_epi8(q[0], ctrl_z), _mm_cmpeq_epi8(q[1], ctrl_z),
                 _mm_cmpeq_epi8(q[2], ctrl_z), _mm_cmpeq_epi8(q[3], ctrl_z))};
  }
};

// Returns the number of 64-byte windows completed, not counting one that Step refuses. Bytes after
// the last whole window are not read here.
std::size_t ScanLines(LineScan& scan) {
  const Patterns k{_mm_set1_epi8('\r'), _mm_set1_epi8('\n'), _mm_set1_epi8(kCtrlZ),
                   _mm_set1_epi8(scan.mark), _mm_set1_epi8(scan.candidate)};
  const Set set{k.ctrl_z};
  const LineScan in = scan;
  ScanOut out = OutOf(in);
  ScanState state;
  std::size_t w = 0;
  // The remainder is unsigned but cannot wrap, as w advances only past a full window: a size of 64
  // gives one round, and 63 gives none.
  for (; in.size - w * 64 >= 64; ++w) {
    const char* p = in.data + w * 64;
    if (!Step(state, Masks(p, k), out, w, p, set)) break;
  }
  scan.marked_count = state.marked;
  return w;
}

const char* FindLineByte(const char* p, const char* end, char mark, const char*& first_mark) {
  // The four line bytes are all at most 0x1A: one unsigned comparison finds them and the
  // rare tab or other control byte, which the exact test then passes over.
  const __m128i highest = _mm_set1_epi8(kCtrlZ);
  const __m128i marks = _mm_set1_epi8(mark);
  for (; end - p >= 16; p += 16) {
    const __m128i block = Load(p);
    // SSE2 has no unsigned "at most" for bytes, so a byte that equals its minimum with 0x1A is
    // taken as low. A tab (0x09) stays 0x09 and is marked; '#' (0x23) becomes 0x1A and is not, nor
    // is 0xE9, which a signed comparison would take for a negative number.
    auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(
        _mm_cmpeq_epi8(_mm_min_epu8(block, highest), block), _mm_cmpeq_epi8(block, marks))));
    // Hits are taken lowest first, so a mark that stands after the line byte is never noted.
    for (; mask != 0; mask &= mask - 1) {
      const char* hit = p + std::countr_zero(mask);
      if (IsLineByte(*hit)) return hit;
      if (*hit == mark && first_mark == nullptr) first_mark = hit;
    }
  }
  // The last bytes, fewer than sixteen, go to the portable search, since a full load could read
  // past end.
  return kPortable.find_line_byte(p, end, mark, first_mark);
}

}  // namespace

const ByteKernels kSse2{KernelSet::kSse2, "SSE2", ScanLines, FindLineByte};

}  // namespace brelvik::kernels
#endif
