// The mask step with AVX-512 (BW, with the bit instructions that come with it), for the
// processors that have it (BestKernels asks): one load and one compare into a mask
// register a byte value. Only this file's functions are built for those instructions,
// through a target attribute set after every header has been read.
//
// Built with BRELVIK_AVX512_SIMDE (for the tests and fuzzers only), the same code takes
// its intrinsics from SIMDe's portable forms of them and runs on any processor, as the
// kernel "avx512-simde": so a fault here fails the tests of a machine without AVX-512.
#include "scan/byte_search.h"

#if defined(BRELVIK_KERNELS_AVX512) || defined(BRELVIK_AVX512_SIMDE)
#if defined(BRELVIK_AVX512_SIMDE)
#define SIMDE_ENABLE_NATIVE_ALIASES
#include <simde/x86/avx512.h>
#include <simde/x86/clmul.h>
#else
#include <immintrin.h>
#endif

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(BRELVIK_AVX512_SIMDE)
#elif defined(__clang__)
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

// A twin of mask_step_avx2.cpp by design: the same step on 64-byte vectors. Each
// kernel keeps its own file so that only its functions are built for its instructions.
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

#if defined(BRELVIK_AVX512_SIMDE)
extern const ByteKernels kAvx512BySimde{"avx512-simde", MapLines<Avx512>, LastPair<Avx512>};
#else
extern const ByteKernels kAvx512{"avx512", MapLines<Avx512>, LastPair<Avx512>};
#endif

}  // namespace brelvik::kernels

#if defined(BRELVIK_AVX512_SIMDE)
#elif defined(__clang__)
#pragma clang attribute pop
#elif defined(__GNUC__)
#pragma GCC pop_options
#endif

#endif
