// The kernels sixteen bytes at a time with NEON, which every aarch64 processor has.
#include "scan/byte_search.h"

#if defined(BRELVIK_KERNELS_NEON)
#include <arm_neon.h>

#include <bit>
#include <cstdint>

#include "scan/byte_search_blocks.h"

namespace brelvik::kernels {

namespace {

uint8x16_t Load(const char* p) { return vld1q_u8(reinterpret_cast<const std::uint8_t*>(p)); }

// NEON has no byte mask instruction: each lane's bit is weighted and the lanes of four
// comparisons are summed pairwise into one 64-bit mask.
std::uint64_t Bits(uint8x16_t a, uint8x16_t b, uint8x16_t c, uint8x16_t d) {
  // A comparison lane is all ones or zero, so the AND leaves its weight or nothing, and eight
  // different powers of two add up without a carry.
  const uint8x16_t weights = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
  uint8x16_t ab = vpaddq_u8(vandq_u8(a, weights), vandq_u8(b, weights));
  uint8x16_t cd = vpaddq_u8(vandq_u8(c, weights), vandq_u8(d, weights));
  uint8x16_t all = vpaddq_u8(ab, cd);
  // This last fold gathers eight lanes into each byte, so the low 64 bits hold the whole mask. A
  // match at byte 19 is lane 3 of b, weight 8; the folds move it to byte 9, then 4, then 2, which
  // makes it bit 19.
  all = vpaddq_u8(all, all);
  return vgetq_lane_u64(vreinterpretq_u64_u8(all), 0);
}

template <bool WithPairs>
struct Neon {
  static constexpr bool kPairs = WithPairs;
  static std::uint64_t PrefixParity(std::uint64_t x) { return kernels::PrefixParity(x); }
  static constexpr bool kPopcount = true;
  explicit Neon(const Probes& probes)
      : mark(vdupq_n_u8(static_cast<std::uint8_t>(probes.mark))),
        first(vdupq_n_u8(static_cast<std::uint8_t>(probes.pair_first))),
        second(vdupq_n_u8(static_cast<std::uint8_t>(probes.pair_second))),
        distance(probes.pair_distance) {}

  BlockBits Full(const char* p) const {
    const uint8x16_t v[4] = {Load(p), Load(p + 16), Load(p + 32), Load(p + 48)};
    auto equal = [&v](uint8x16_t wanted) {
      return Bits(vceqq_u8(v[0], wanted), vceqq_u8(v[1], wanted), vceqq_u8(v[2], wanted),
                  vceqq_u8(v[3], wanted));
    };
    std::uint64_t pair_bits = 0;
    if constexpr (kPairs) {
      uint8x16_t found[4];
      for (int i = 0; i < 4; ++i) {
        // The shifted load may cross into the next vector or past the block, so a pair split
        // between them is still found, at its first byte.
        found[i] = vandq_u8(vceqq_u8(v[i], first), vceqq_u8(Load(p + 16 * i + distance), second));
      }
      pair_bits = Bits(found[0], found[1], found[2], found[3]);
    }
    return BlockBits{equal(vdupq_n_u8('\r')), equal(vdupq_n_u8('\n')), equal(vdupq_n_u8(0)),
                     equal(vdupq_n_u8(kCtrlZ)), equal(mark),            pair_bits};
  }

  // `bits` is overwritten even when the answer is false, since SimpleBlock decides from the full
  // masks.
  bool Simple(const char* p, BlockBits& bits) const {
    bits = Full(p);
    return SimpleBlock(p, bits);
  }

  bool Plain(const char* p, BlockBits& bits) const {
    bits = Full(p);
    // Each CR moved up one bit marks where an LF may stand. The shift leaves bit 0 empty, so p[-1]
    // supplies it. A CR at 9 allows an LF at 10; an LF at 20 without a CR at 19 makes the result
    // false.
    return (bits.nul | bits.ctrl_z | (bits.lf & ~((bits.cr << 1) | (p[-1] == '\r' ? 1 : 0)))) == 0;
  }

  uint8x16_t mark;
  uint8x16_t first;
  uint8x16_t second;
  unsigned distance;
};

void MapLines(const char* p, std::size_t size, const Probes& probes, std::size_t line_limit,
              LineMap& map) {
  // Settled once per call, so that without pairs Full skips the second set of loads.
  if (probes.pair_first != '\0') {
    MapLinesWith<Neon<true>>(p, size, probes, line_limit, map);
  } else {
    MapLinesWith<Neon<false>>(p, size, probes, line_limit, map);
  }
}

}  // namespace

extern const ByteKernels kNeon{"neon", MapLines};

}  // namespace brelvik::kernels

#endif
