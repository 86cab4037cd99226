// The mask step with SSE2, which every x86-64 processor has: 16 bytes a compare, a byte
// mask of each.
#include "scan/byte_search.h"

#if defined(BRELVIK_KERNELS_X86_64)
#include <emmintrin.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "scan/line_map.h"

namespace brelvik::kernels {
namespace {

// A twin of mask_step_neon.cpp by design: the same 16-byte step, with SSE2's own
// compare-to-mask, built only where that processor is; the shared part is VectorBytes.
using Bytes = char __attribute__((vector_size(16)));

struct Sse2 : VectorBytes<Bytes> {
  static constexpr bool kPopcount = false;  // not every x86-64 processor has POPCNT
  template <std::size_t N>
  static void Masks(const char* p, const Wanted<N>& wanted, std::uint64_t (&masks)[N]) {
    Bytes block[4];
    std::memcpy(block, p, sizeof block);
    for (std::size_t i = 0; i < N; ++i) {
      const Bytes byte = wanted[i];
      masks[i] = Bits(block[0] == byte) | Bits(block[1] == byte) << 16 |
                 Bits(block[2] == byte) << 32 | Bits(block[3] == byte) << 48;
    }
  }
  template <class Compared>
  static std::uint64_t Bits(Compared compared) {
    return static_cast<unsigned>(_mm_movemask_epi8(reinterpret_cast<__m128i>(compared)));
  }
};

}  // namespace

extern const ByteKernels kSse2{"sse2", MapLines<Sse2>, LastPair<Sse2>};

}  // namespace brelvik::kernels

#endif
