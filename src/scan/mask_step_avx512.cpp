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

namespace brelvik::kernels {
namespace {

struct Avx512 {
  static constexpr bool kPopcount = true;
  // A carry-less product with all ones is the prefix parity, in one instruction.
  static std::uint64_t PrefixParity(std::uint64_t x) {
    return static_cast<std::uint64_t>(_mm_cvtsi128_si64(
        _mm_clmulepi64_si128(_mm_cvtsi64_si128(static_cast<long long>(x)), _mm_set1_epi8(-1), 0)));
  }
  using Bytes = char __attribute__((vector_size(64)));
  template <std::size_t N>
  using Wanted = std::array<Bytes, N>;
  template <std::size_t N>
  static Wanted<N> Want(const std::array<char, N>& bytes) {
    Wanted<N> wanted;
    for (std::size_t i = 0; i < N; ++i) wanted[i] = Bytes{} + bytes[i];
    return wanted;
  }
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
