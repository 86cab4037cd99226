// The mask step with AVX2 (with the bit instructions that come with it), for the
// processors that have it (BestKernels asks): 32 bytes a compare, a byte mask of each.
// Only this file's functions are built for those instructions, through a target
// attribute set after every header has been read.
#include "scan/byte_search.h"

#if defined(BRELVIK_KERNELS_X86_64)
#include <immintrin.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,bmi,bmi2,popcnt,pclmul"))), \
                             apply_to = function)
#elif defined(__GNUC__)
#pragma GCC push_options
#pragma GCC target("avx2,bmi,bmi2,popcnt,pclmul")
#endif

#include "scan/line_map.h"
#include "scan/carryless_parity.h"

namespace brelvik::kernels {
namespace {

// A twin of mask_step_avx512.cpp by design: the same step on 32-byte vectors. Each
// kernel keeps its own file so that only its functions are built for its instructions.
using Bytes = char __attribute__((vector_size(32)));

struct Avx2 : VectorBytes<Bytes>, CarrylessParity {
  static constexpr bool kPopcount = true;
  template <std::size_t N>
  static void Masks(const char* p, const Wanted<N>& wanted, std::uint64_t (&masks)[N]) {
    Bytes low;
    Bytes high;
    std::memcpy(&low, p, sizeof low);
    std::memcpy(&high, p + 32, sizeof high);
    for (std::size_t i = 0; i < N; ++i) {
      masks[i] = Bits(low == wanted[i]) | Bits(high == wanted[i]) << 32;
    }
  }
  template <class Compared>
  static std::uint64_t Bits(Compared compared) {
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(reinterpret_cast<__m256i>(compared)));
  }
};

}  // namespace

extern const ByteKernels kAvx2{"avx2", MapLines<Avx2>, LastPair<Avx2>};

}  // namespace brelvik::kernels

#if defined(__clang__)
#pragma clang attribute pop
#elif defined(__GNUC__)
#pragma GCC pop_options
#endif

#endif
