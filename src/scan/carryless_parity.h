#pragma once
// The prefix parity of the x86-64 mask steps that have a carry-less multiply (AVX2,
// AVX-512). For those files only, included after line_map.h under their own target.
#include <cstdint>

namespace brelvik::kernels {
namespace {

struct CarrylessParity {
  // A carry-less product with all ones is the prefix parity, in one instruction.
  static std::uint64_t PrefixParity(std::uint64_t x) {
    return static_cast<std::uint64_t>(_mm_cvtsi128_si64(
        _mm_clmulepi64_si128(_mm_cvtsi64_si128(static_cast<long long>(x)), _mm_set1_epi8(-1), 0)));
  }
};

}  // namespace
}  // namespace brelvik::kernels
