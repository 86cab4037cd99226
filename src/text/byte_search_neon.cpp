// The NEON kernels: sixteen bytes a comparison; every aarch64 processor has them.
#include "text/byte_search_window.h"

#if defined(BRELVIK_NEON_KERNELS)
#include <arm_neon.h>

#include <bit>
#include <cstdint>

namespace brelvik::kernels {
namespace {

uint8x16_t Load(const char* p) { return vld1q_u8(reinterpret_cast<const std::uint8_t*>(p)); }

// Comparison results (0 or 0xFF a byte) of the window's four quarters as its 64 bits.
std::uint64_t Mask(uint8x16_t a, uint8x16_t b, uint8x16_t c, uint8x16_t d) {
  static const std::uint8_t kBits[16] = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
  const uint8x16_t bits = vld1q_u8(kBits);
  // Each lane that matched keeps its own power of two, and three rounds of adding neighbours fold
  // eight lanes into one byte. The bits differ, so the sums never carry. A match at window byte 35
  // is lane 3 of c, worth 8, and ends as bit 3 of result byte 4, which is bit 35.
  uint8x16_t sum = vpaddq_u8(vpaddq_u8(vandq_u8(a, bits), vandq_u8(b, bits)),
                             vpaddq_u8(vandq_u8(c, bits), vandq_u8(d, bits)));
  sum = vpaddq_u8(sum, sum);
  return vgetq_lane_u64(vreinterpretq_u64_u8(sum), 0);
}

struct Patterns {
  uint8x16_t cr;
  uint8x16_t lf;
  uint8x16_t ctrl_z;
  uint8x16_t mark;
  uint8x16_t candidate;
};

struct Window {
  uint8x16_t q[4];
  explicit Window(const char* p) : q{Load(p), Load(p + 16), Load(p + 32), Load(p + 48)} {}
  std::uint64_t Equal(uint8x16_t pattern) const {
    return Mask(vceqq_u8(q[0], pattern), vceqq_u8(q[1], pattern), vceqq_u8(q[2], pattern),
                vceqq_u8(q[3], pattern));
  }
};

// NUL and Ctrl-Z are reported here only as present or not; Set::FindSpecial gives their places.
WindowMasks Masks(const char* p, const Patterns& k) {
  const Window window(p);
  uint8x16_t special = vdupq_n_u8(0);
  for (const uint8x16_t& v : window.q) {
    special = vorrq_u8(special, vorrq_u8(vceqzq_u8(v), vceqq_u8(v, k.ctrl_z)));
  }
  return WindowMasks{window.Equal(k.cr), window.Equal(k.lf), window.Equal(k.mark),
                     window.Equal(k.candidate), vmaxvq_u8(special) != 0};
}

struct Set {
  uint8x16_t ctrl_z;
  int Count(std::uint64_t bits) const { return std::popcount(bits); }
  Special FindSpecial(const char* p) const {
    const Window window(p);
    return {window.Equal(vdupq_n_u8(0)), window.Equal(ctrl_z)};
  }
};

// Steps through whole 64-byte windows and returns how many were completed. A window that Step
// refuses is not counted, and a tail shorter than 64 bytes is left unread.
std::size_t ScanLines(LineScan& scan) {
  const Patterns k{vdupq_n_u8('\r'), vdupq_n_u8('\n'), vdupq_n_u8(static_cast<std::uint8_t>(kCtrlZ)),
                   vdupq_n_u8(static_cast<std::uint8_t>(scan.mark)),
                   vdupq_n_u8(static_cast<std::uint8_t>(scan.candidate))};
  const Set set{k.ctrl_z};
  const LineScan in = scan;
  ScanOut out = OutOf(in);
  ScanState state;
  std::size_t w = 0;
  // w grows only after a full window was left, so the unsigned subtraction cannot wrap. With a
  // size of 150 the remainders are 150, 86 and 22, and the result is 2 unless Step ends the loop
  // sooner.
  for (; in.size - w * 64 >= 64; ++w) {
    const char* p = in.data + w * 64;
    if (!Step(state, Masks(p, k), out, w, p, set)) break;
  }
  scan.marked_count = state.marked;
  return w;
}

// Returns the first line byte or end. first_mark is written only while null, so a mark the caller
// already holds stays.
const char* FindLineByte(const char* p, const char* end, char mark, const char*& first_mark) {
  const uint8x16_t highest = vdupq_n_u8(static_cast<std::uint8_t>(kCtrlZ));
  const uint8x16_t marks = vdupq_n_u8(static_cast<std::uint8_t>(mark));
  for (; end - p >= 16; p += 16) {
    const uint8x16_t block = Load(p);
    // The unsigned comparison takes in every byte up to 0x1A, a tab included, so IsLineByte must
    // still decide below. Bytes from 0x80 up do not count as low.
    const uint8x16_t hits = vorrq_u8(vcleq_u8(block, highest), vceqq_u8(block, marks));
    if (vmaxvq_u8(hits) == 0) continue;
    // Four bits a byte: each hit is a set nibble.
    std::uint64_t nibbles =
        vget_lane_u64(vreinterpret_u64_u8(vshrn_n_u16(vreinterpretq_u16_u8(hits), 4)), 0);
    while (nibbles != 0) {
      // A hit at byte 5 fills bits 20 to 23: the count of 20 divided by 4 gives 5, and all four
      // bits must be cleared to reach the next hit.
      const int at = std::countr_zero(nibbles) / 4;
      const char* hit = p + at;
      if (IsLineByte(*hit)) return hit;
      if (*hit == mark && first_mark == nullptr) first_mark = hit;
      nibbles &= ~(std::uint64_t{0xF} << (4 * at));
    }
  }
  // Fewer than sixteen bytes are left; passing first_mark on keeps a mark found in the blocks
  // before.
  return kPortable.find_line_byte(p, end, mark, first_mark);
}

}  // namespace

const ByteKernels kNeon{KernelSet::kNeon, "NEON", ScanLines, FindLineByte};

}  // namespace brelvik::kernels
#endif
