// The mask step with AVX-512 (BW, with the bit instructions that come with it), for the
// processors that have it (BestKernels asks): one load and one compare into a mask
// register a byte value. Only this file's functions are built for those instructions,
// through a target attribute set after every header has been read.
#include "scan/byte_search.h"

#if defined(BRELVIK_KERNELS_AVX512)
#include <immintrin.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx512f,avx512bw,bmi,bmi2,popcnt,pclmul"))), \
                             apply_to = function)
#elif defined(__GNUC__)
#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw,bmi,bmi2,popcnt,pclmul")
#endif

#include "scan/line_map.h"
#include "scan/carryless_parity.h"

namespace brelvik::kernels {
namespace {

using Bytes = char __attribute__((vector_size(64)));

struct Avx512 : VectorBytes<Bytes>, CarrylessParity {
  static constexpr bool kPopcount = true;
  template <std::size_t N>
  static void Masks(const char* p, const Wanted<N>& wanted, std::uint64_t (&masks)[N]) {
    Bytes block;
    std::memcpy(&block, p, sizeof block);
    for (std::size_t i = 0; i < N; ++i) {
      masks[i] = _mm512_cmpeq_epi8_mask(reinterpret_cast<__m512i>(block),
                                        reinterpret_cast<__m512i>(wanted[i]));
    }
  }
};

}  // namespace

extern const ByteKernels kAvx512{"avx512", MapLines<Avx512>, LastPair<Avx512>};

}  // namespace brelvik::kernels

#if defined(__clang__)
#pragma clang attribute pop
#elif defined(__GNUC__)
#pragma GCC pop_options
#endif

#endif
