// The AVX2 kernels: thirty-two bytes a comparison. Only these functions are compiled for
// AVX2 (and the BMI and POPCNT instructions every AVX2 processor has), so that nothing
// else in the program, inline functions of the library included, asks for more than
// x86-64 itself; they run only where the processor has them all.
#include "text/byte_search_window.h"

#if defined(BRELVIK_AVX2_KERNELS)
#include <immintrin.h>

#include <bit>
#include <cstdint>

#if defined(_MSC_VER) && !defined(__clang__)
#include <intrin.h>
#define BRELVIK_AVX2
#else
#define BRELVIK_AVX2 __attribute__((target("avx2,bmi,bmi2,popcnt")))
#endif

namespace brelvik::kernels {
namespace {

BRELVIK_AVX2 inline __m256i Load(const char* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// Comparison results (0 or 0xFF a byte) of the window's two halves as its 64 bits.
BRELVIK_AVX2 inline std::uint64_t Mask(__m256i low, __m256i high) {
  return static_cast<std::uint64_t>(static_cast<unsigned>(_mm256_movemask_epi8(low))) |
         static_cast<std::uint64_t>(static_cast<unsigned>(_mm256_movemask_epi8(high))) << 32;
}

struct Patterns {
  __m256i cr;
  __m256i lf;
  __m256i ctrl_z;
  __m256i mark;
  __m256i candidate;
};

BRELVIK_AVX2 inline WindowMasks Masks(const char* p, const Patterns& k) {
  const __m256i a = Load(p);
  const __m256i b = Load(p + 32);
  const __m256i zero = _mm256_setzero_si256();
  const __m256i special =
      _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(a, zero), _mm256_cmpeq_epi8(a, k.ctrl_z)),
                      _mm256_or_si256(_mm256_cmpeq_epi8(b, zero), _mm256_cmpeq_epi8(b, k.ctrl_z)));
  return WindowMasks{
      Mask(_mm256_cmpeq_epi8(a, k.cr), _mm256_cmpeq_epi8(b, k.cr)),
      Mask(_mm256_cmpeq_epi8(a, k.lf), _mm256_cmpeq_epi8(b, k.lf)),
      Mask(_mm256_cmpeq_epi8(a, k.mark), _mm256_cmpeq_epi8(b, k.mark)),
      Mask(_mm256_cmpeq_epi8(a, k.candidate), _mm256_cmpeq_epi8(b, k.candidate)),
      _mm256_testz_si256(special, special) == 0,
  };
}

struct Set {
  __m256i ctrl_z;
  BRELVIK_AVX2 int Count(std::uint64_t bits) const { return std::popcount(bits); }
  BRELVIK_AVX2 Special FindSpecial(const char* p) const {
    const __m256i a = Load(p);
    const __m256i b = Load(p + 32);
    const __m256i zero = _mm256_setzero_si256();
    return {Mask(_mm256_cmpeq_epi8(a, zero), _mm256_cmpeq_epi8(b, zero)),
            Mask(_mm256_cmpeq_epi8(a, ctrl_z), _mm256_cmpeq_epi8(b, ctrl_z))};
  }
};

BRELVIK_AVX2 std::size_t ScanLines(LineScan& scan) {
  const Patterns k{_mm256_set1_epi8('\r'), _mm256_set1_epi8('\n'), _mm256_set1_epi8(kCtrlZ),
                   _mm256_set1_epi8(scan.mark), _mm256_set1_epi8(scan.candidate)};
  const Set set{k.ctrl_z};
  const LineScan in = scan;
  ScanOut out = OutOf(in);
  ScanState state;
  std::size_t w = 0;
  for (; in.size - w * 64 >= 64; ++w) {
    const char* p = in.data + w * 64;
    if (!Step(state, Masks(p, k), out, w, p, set)) break;
  }
  scan.marked_count = state.marked;
  return w;
}

BRELVIK_AVX2 const char* FindLineByte(const char* p, const char* end, char mark,
                                      const char*& first_mark) {
  const __m256i highest = _mm256_set1_epi8(kCtrlZ);
  const __m256i marks = _mm256_set1_epi8(mark);
  for (; end - p >= 32; p += 32) {
    const __m256i block = Load(p);
    auto mask = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_or_si256(
        _mm256_cmpeq_epi8(_mm256_min_epu8(block, highest), block), _mm256_cmpeq_epi8(block, marks))));
    for (; mask != 0; mask &= mask - 1) {
      const char* hit = p + std::countr_zero(mask);
      if (IsLineByte(*hit)) return hit;
      if (*hit == mark && first_mark == nullptr) first_mark = hit;
    }
  }
  return kPortable.find_line_byte(p, end, mark, first_mark);
}

}  // namespace

const ByteKernels kAvx2{KernelSet::kAvx2, "AVX2", ScanLines, FindLineByte};

bool ProcessorRunsAvx2() {
#if defined(_MSC_VER) && !defined(__clang__)
  // CPUID leaf 7 for AVX2, BMI1 and BMI2; leaf 1 for POPCNT and for the system saving
  // the YMM registers (OSXSAVE, then XCR0).
  int info[4];
  __cpuid(info, 0);
  if (info[0] < 7) return false;
  __cpuid(info, 1);
  const bool popcnt = (info[2] & (1 << 23)) != 0;
  const bool osxsave = (info[2] & (1 << 27)) != 0;
  if (!popcnt || !osxsave || (_xgetbv(0) & 6) != 6) return false;
  __cpuidex(info, 7, 0);
  const int wanted = (1 << 3) | (1 << 5) | (1 << 8);  // BMI1, AVX2, BMI2
  return (info[1] & wanted) == wanted;
#else
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
         __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
#endif
}

}  // namespace brelvik::kernels
#endif
