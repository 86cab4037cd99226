// The mask step with NEON, which every aarch64 processor has: 16 bytes a compare, and
// the lanes of four compares summed pairwise into one 64-bit mask (NEON has no byte
// mask instruction).
#include "scan/byte_search.h"

#if defined(BRELVIK_KERNELS_NEON)
#include <arm_neon.h>

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "scan/line_map.h"

namespace brelvik::kernels {
namespace {

// A twin of mask_step_sse2.cpp by design: the same 16-byte step, with NEON's own
// compare-to-mask, built only where that processor is; the shared part is VectorBytes.
using Bytes = std::uint8_t __attribute__((vector_size(16)));

struct Neon : VectorBytes<Bytes> {
  static constexpr bool kPopcount = true;
  template <std::size_t N>
  static void Masks(const char* p, const Wanted<N>& wanted, std::uint64_t (&masks)[N]) {
    Bytes block[4];
    std::memcpy(block, p, sizeof block);
    for (std::size_t i = 0; i < N; ++i) {
      const Bytes byte = wanted[i];
      masks[i] = Bits(block[0] == byte, block[1] == byte, block[2] == byte, block[3] == byte);
    }
  }
  // Each lane's bit weighted, then the lanes summed pairwise down to eight bytes.
  template <class Compared>
  static std::uint64_t Bits(Compared a, Compared b, Compared c, Compared d) {
    const uint8x16_t weights = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
    auto lanes = [&weights](Compared compared) {
      return vandq_u8(reinterpret_cast<uint8x16_t>(compared), weights);
    };
    const uint8x16_t ab = vpaddq_u8(lanes(a), lanes(b));
    const uint8x16_t cd = vpaddq_u8(lanes(c), lanes(d));
    uint8x16_t all = vpaddq_u8(ab, cd);
    all = vpaddq_u8(all, all);
    return vgetq_lane_u64(vreinterpretq_u64_u8(all), 0);
  }
};

}  // namespace

extern const ByteKernels kNeon{"neon", MapLines<Neon>, LastPair<Neon>};

}  // namespace brelvik::kernels

#endif
