// The kernels thirty-two bytes at a time with AVX2, for the processors that have it and
// the bit instructions that come with it (BestKernels asks). Only the functions of this file are built for those
// instructions, through a target attribute: every header is read before it is set, so
// that no inline function that other files share is built for them as well.
#include "scan/byte_search.h"

#if defined(BRELVIK_KERNELS_X86_64)
#include <immintrin.h>

#include <bit>
#include <cstddef>
#include <cstdint>

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,bmi,bmi2,popcnt,pclmul"))), apply_to = function)
#elif defined(__GNUC__)
#pragma GCC push_options
#pragma GCC target("avx2,bmi,bmi2,popcnt,pclmul")
#endif

#include "scan/byte_search_blocks.h"

namespace brelvik::kernels {

namespace {

__m256i Load(const char* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
// The cast to 32 bits comes before the widening: a match on byte 31 makes the mask a negative int,
// and its sign extension would fill the upper half, where Both puts the other register's bits.
std::uint64_t Bits(__m256i v) { return static_cast<std::uint32_t>(_mm256_movemask_epi8(v)); }

template <bool WithPairs>
struct Avx2 {
  static constexpr bool kPairs = WithPairs;
  // A carry-less product with all ones is the prefix parity, in one instruction.
  static std::uint64_t PrefixParity(std::uint64_t x) {
    // Bit i of the result is the XOR of bits 0 to i of x, held in the low 64 bits of the product.
    // With bits 2 and 5 of x set, bits 2, 3 and 4 come out set.
    return static_cast<std::uint64_t>(_mm_cvtsi128_si64(
        _mm_clmulepi64_si128(_mm_cvtsi64_si128(static_cast<long long>(x)), _mm_set1_epi8(-1), 0)));
  }
  static constexpr bool kPopcount = true;
  explicit Avx2(const Probes& probes)
      : mark(_mm256_set1_epi8(probes.mark)),
        first(_mm256_set1_epi8(probes.pair_first)),
        second(_mm256_set1_epi8(probes.pair_second)),
        distance(probes.pair_distance) {}

  static std::uint64_t Both(__m256i low, __m256i high) { return Bits(low) | (Bits(high) << 32); }
  static __m256i Equal(__m256i block, char c) { return _mm256_cmpeq_epi8(block, _mm256_set1_epi8(c)); }

  // A pair's bit stands at its first byte. The second is compared through a load `distance` bytes
  // on, so a pair that begins on the block's last byte is still found, at the price of reading
  // past p + 64.
  std::uint64_t Pairs(const char* p, __m256i a, __m256i b) const {
    if constexpr (!kPairs) return 0;
    return Both(_mm256_and_si256(_mm256_cmpeq_epi8(a, first), _mm256_cmpeq_epi8(Load(p + distance), second)),
                _mm256_and_si256(_mm256_cmpeq_epi8(b, first),
                                 _mm256_cmpeq_epi8(Load(p + 32 + distance), second)));
  }

  BlockBits Full(const char* p) const {
    const __m256i a = Load(p);
    const __m256i b = Load(p + 32);
    return BlockBits{
        Both(Equal(a, '\r'), Equal(b, '\r')),
        Both(Equal(a, '\n'), Equal(b, '\n')),
        Both(Equal(a, '\0'), Equal(b, '\0')),
        Both(Equal(a, kCtrlZ), Equal(b, kCtrlZ)),
        Both(_mm256_cmpeq_epi8(a, mark), _mm256_cmpeq_epi8(b, mark)),
        Pairs(p, a, b),
    };
  }

  // BlockState::Simple in vector form.
  static __m256i Low(__m256i block) {
    // A byte is at most Ctrl-Z (0x1A) when the unsigned minimum of the two is the byte itself:
    // 0x0D passes, 'A' does not, nor does 0xE9, which a signed compare would take as negative.
    return _mm256_cmpeq_epi8(_mm256_min_epu8(block, _mm256_set1_epi8(kCtrlZ)), block);
  }
  // Marks the bytes that rule the block out: a CR after CR LF, a Ctrl-Z, and a NUL unless it
  // stands between a byte above 0x1A and a CR. `ends` gets the CRs that do not directly follow an
  // LF.
  static __m256i SimpleWrong(const char* p, __m256i block, __m256i& ends) {
    const __m256i before = Load(p - 1);
    const __m256i cr = Equal(block, '\r');
    const __m256i after_lf = Equal(before, '\n');
    const __m256i nul = Equal(block, '\0');
    ends = _mm256_andnot_si256(after_lf, cr);
    const __m256i triple = _mm256_and_si256(_mm256_and_si256(cr, after_lf), Equal(Load(p - 2), '\r'));
    const __m256i bad_nul = _mm256_and_si256(
        nul, _mm256_or_si256(Low(before), _mm256_xor_si256(Equal(Load(p + 1), '\r'), _mm256_set1_epi8(-1))));
    return _mm256_or_si256(_mm256_or_si256(triple, bad_nul), Equal(block, kCtrlZ));
  }

  // On success only cr, mark and pair are written, and cr leaves out a CR right after an LF, which
  // Full keeps. On false `bits` stays as it was.
  bool Simple(const char* p, BlockBits& bits) const {
    const __m256i a = Load(p);
    const __m256i b = Load(p + 32);
    __m256i ends_a;
    __m256i ends_b;
    const __m256i wrong = _mm256_or_si256(SimpleWrong(p, a, ends_a), SimpleWrong(p + 32, b, ends_b));
    if (_mm256_testz_si256(wrong, wrong) == 0) return false;
    bits.cr = Both(ends_a, ends_b);
    bits.mark = Both(_mm256_cmpeq_epi8(a, mark), _mm256_cmpeq_epi8(b, mark));
    bits.pair = Pairs(p, a, b);
    return true;
  }

  // Every LF must directly follow a CR, looked up one byte back: an LF at byte 0 is judged by
  // p[-1], one at byte 32 by byte 31. Here cr gets every CR.
  bool Plain(const char* p, BlockBits& bits) const {
    const __m256i a = Load(p);
    const __m256i b = Load(p + 32);
    const __m256i cr_a = Equal(a, '\r');
    const __m256i cr_b = Equal(b, '\r');
    // LFs that do not come right after a CR.
    const __m256i unpaired = _mm256_or_si256(_mm256_andnot_si256(Equal(Load(p - 1), '\r'), Equal(a, '\n')),
                                             _mm256_andnot_si256(Equal(Load(p + 31), '\r'), Equal(b, '\n')));
    const __m256i dropped = _mm256_or_si256(_mm256_or_si256(Equal(a, '\0'), Equal(b, '\0')),
                                            _mm256_or_si256(Equal(a, kCtrlZ), Equal(b, kCtrlZ)));
    const __m256i wrong = _mm256_or_si256(unpaired, dropped);
    if (_mm256_testz_si256(wrong, wrong) == 0) return false;
    bits.cr = Both(cr_a, cr_b);
    bits.mark = Both(_mm256_cmpeq_epi8(a, mark), _mm256_cmpeq_epi8(b, mark));
    bits.pair = Pairs(p, a, b);
    return true;
  }

  __m256i mark;
  __m256i first;
  __m256i second;
  unsigned distance;
};

void MapLines(const char* p, std::size_t size, const Probes& probes, std::size_t line_limit,
              LineMap& map) {
  // A NUL as the first byte means no pairs are wanted; choosing the template here keeps that test
  // out of the work on each block.
  if (probes.pair_first != '\0') {
    MapLinesWith<Avx2<true>>(p, size, probes, line_limit, map);
  } else {
    MapLinesWith<Avx2<false>>(p, size, probes, line_limit, map);
  }
}

}  // namespace

// A const object is local to its source file unless declared extern, and byte_search.cpp refers to
// this one by name.
extern const ByteKernels kAvx2{"avx2", MapLines};

}  // namespace brelvik::kernels

#if defined(__clang__)
#pragma clang attribute pop
#elif defined(__GNUC__)
#pragma GCC pop_options
#endif

#endif
