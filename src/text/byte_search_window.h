#pragma once
// What every kernel set shares: the rules that turn one window's byte masks into its
// line ends and marks (LineScan), in scalar code that each set's pass inlines. Only the
// kernel files include this.
#include <bit>
#include <cstddef>
#include <cstdint>

#include "text/byte_search.h"
#include "text/text.h"

#if defined(_MSC_VER) && !defined(__clang__)
#define BRELVIK_ALWAYS_INLINE __forceinline
#else
#define BRELVIK_ALWAYS_INLINE inline __attribute__((always_inline))
#endif

// The x86-64 kernel sets this build holds (the portable one is always there). MinGW's
// GCC cannot align the stack for AVX registers (GCC bug 54412): a spilled one would
// fault, so its builds keep to SSE2.
#if !defined(BRELVIK_PORTABLE_KERNELS) && \
    (defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2))
#define BRELVIK_SSE2_KERNELS 1
#if (defined(__x86_64__) || defined(_M_X64)) && !defined(__MINGW32__)
#define BRELVIK_AVX2_KERNELS 1
#endif
#endif
#if !defined(BRELVIK_PORTABLE_KERNELS) && defined(__aarch64__) && defined(__ARM_NEON) && \
    defined(__ORDER_LITTLE_ENDIAN__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#define BRELVIK_NEON_KERNELS 1
#endif

namespace brelvik::kernels {

extern const ByteKernels kPortable;
#if defined(BRELVIK_SSE2_KERNELS)
extern const ByteKernels kSse2;
#endif
#if defined(BRELVIK_AVX2_KERNELS)
extern const ByteKernels kAvx2;
bool ProcessorRunsAvx2();
#endif
#if defined(BRELVIK_NEON_KERNELS)
extern const ByteKernels kNeon;
#endif

// One window's bytes, one bit a byte. NUL and Ctrl-Z bytes are rare enough that a
// kernel only says whether there are any (`special`) and finds them when there are.
struct WindowMasks {
  std::uint64_t cr;
  std::uint64_t lf;
  std::uint64_t mark;
  std::uint64_t candidate;
  bool special;
};

// What one window hands the next: the masks of its last bytes and where the open line
// began.
struct ScanState {
  std::uint64_t cr = 0;
  std::uint64_t lf = 0;
  std::uint64_t ends = 0;
  std::uint64_t nul = 0;
  std::uint32_t lines = 0;
  std::size_t line_start = 0;
  std::size_t marked = 0;
};

// Where a pass writes, copied out of the LineScan so that the compiler need not read
// them again after each store.
struct ScanOut {
  WindowInfo* windows;
  std::uint32_t* marked;
};

inline ScanOut OutOf(const LineScan& scan) { return {scan.windows, scan.marked}; }

inline constexpr std::uint64_t kTopBit = std::uint64_t{1} << 63;

// The NUL bytes of a window where there are any (WindowMasks::special), and whether it
// holds a Ctrl-Z (not 0 when it does).
struct Special {
  std::uint64_t nul;
  std::uint64_t ctrl_z;
};

// Window w (masks m, bytes at p) into the results; false, and nothing written, when the
// pass must stop before it. The kernel set's `set.FindSpecial(p)` gives the window's
// Special, `set.Count(bits)` the bits set.
template <typename Set>
BRELVIK_ALWAYS_INLINE bool Step(ScanState& s, const WindowMasks& m, ScanOut& out, std::size_t w,
                                const char* p, const Set& set) {
  const std::size_t at = w * 64;
  // A line that may pass the limit is left to the line-at-a-time reading (raw bytes
  // count NULs too, so this never lets a long line through).
  if (at + 64 - s.line_start > kLineLimit) return false;

  // A CR right after an LF is an ordinary byte of the line, unless that LF was the end
  // of the line before: after "CR LF" a CR ends a line exactly when the first CR did.
  const std::uint64_t lf_before = (m.lf << 1) | (s.lf >> 63);
  std::uint64_t ends = m.cr & ~lf_before;
  const std::uint64_t chained = m.cr & lf_before & ((m.cr << 2) | (s.cr >> 62));
  if (chained != 0) {
    const std::uint64_t before = s.ends >> 62;
    for (std::uint64_t added = 1; added != 0;) {
      added = chained & ~ends & ((ends << 2) | before);
      ends |= added;
    }
  }

  std::uint64_t nul = 0;
  if (m.special || (s.nul & kTopBit) != 0) {
    const Special found = set.FindSpecial(p);
    if (found.ctrl_z != 0) return false;
    nul = found.nul;
    // A NUL vanishes from its line. Only a run of NULs that its line's CR ends, after
    // any byte but an LF of the line, is taken here: it cannot change where lines end
    // or what they hold but for their last bytes, which the reader of a run skips.
    const std::uint64_t consumed = m.lf & ((ends << 1) | (s.ends >> 63));
    const std::uint64_t own_lf = m.lf & ~consumed;
    const std::uint64_t last_own_lf = (s.lf & ~(s.ends << 1)) >> 63;
    const std::uint64_t after_own_lf = (own_lf << 1) | last_own_lf;
    const std::uint64_t ended = nul | m.cr;  // what may follow a NUL
    std::uint64_t wrong = nul & (after_own_lf | ~((ended >> 1) | kTopBit));
    if ((s.nul & kTopBit) != 0 && (ended & 1) == 0) wrong |= 1;
    if (wrong != 0) return false;
  }

  // (Meaningful only where a line ends in the window.)
  const std::size_t after_last_end = at + 64 - static_cast<std::size_t>(std::countl_zero(ends | 1));
  s.line_start = ends != 0 ? after_last_end : s.line_start;
  out.windows[w] = WindowInfo{ends, m.mark, m.candidate, s.lines, 0};
  out.marked[s.marked] = static_cast<std::uint32_t>(w);
  s.marked += m.mark != 0 ? 1 : 0;
  s.lines += static_cast<std::uint32_t>(set.Count(ends));
  s.cr = m.cr;
  s.lf = m.lf;
  s.ends = ends;
  s.nul = nul;
  return true;
}

}  // namespace brelvik::kernels
