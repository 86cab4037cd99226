#pragma once
// The byte-search kernels sixteen bytes at a time in SSE2 registers, with the results of
// the portable ones (byte_search_portable.h). Included only where the compiler targets
// SSE2 (byte_search.h).
#include <emmintrin.h>

#include <bit>
#include <cstddef>
#include <cstdint>

#include "text/byte_search_portable.h"

namespace brelvik::sse2 {

inline __m128i Load(const char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

inline unsigned Mask(__m128i bytes) { return static_cast<unsigned>(_mm_movemask_epi8(bytes)); }

// The four line bytes are all at most 0x1A: one unsigned comparison finds them and the
// rare tab or other control byte, which the exact test then passes over.
inline __m128i AtMostCtrlZ(__m128i block) {
  return _mm_cmpeq_epi8(_mm_min_epu8(block, _mm_set1_epi8(kCtrlZ)), block);
}

inline const char* FindLineByte(const char* p, const char* end) {
  while (end - p >= 16) {
    unsigned mask = Mask(AtMostCtrlZ(Load(p)));
    while (mask != 0) {
      const char* hit = p + std::countr_zero(mask);
      if (IsLineByte(*hit)) return hit;
      mask &= mask - 1;
    }
    p += 16;
  }
  return portable::FindLineByte(p, end);
}

inline const char* FindLineByte(const char* p, const char* end, char mark,
                                const char*& first_mark) {
  const __m128i marks = _mm_set1_epi8(mark);
  while (end - p >= 16) {
    __m128i block = Load(p);
    unsigned mask = Mask(_mm_or_si128(AtMostCtrlZ(block), _mm_cmpeq_epi8(block, marks)));
    while (mask != 0) {
      const char* hit = p + std::countr_zero(mask);
      if (IsLineByte(*hit)) return hit;
      if (*hit == mark && first_mark == nullptr) first_mark = hit;
      mask &= mask - 1;
    }
    p += 16;
  }
  return portable::FindLineByte(p, end, mark, first_mark);
}

// No loop and no branch: most log lines are shorter than 64 bytes.
inline Window Scan64(const char* p, char mark) {
  const __m128i marks = _mm_set1_epi8(mark);
  Window window{0, 0};
  for (int i = 0; i < 4; ++i) {
    __m128i block = Load(p + 16 * i);
    window.line_bytes |= std::uint64_t{Mask(AtMostCtrlZ(block))} << (16 * i);
    window.marks |= std::uint64_t{Mask(_mm_cmpeq_epi8(block, marks))} << (16 * i);
  }
  return window;
}

// No branch depends on where the lines end.
inline PlainBlocks CheckPlainBlocks(const char* p, const char* end) {
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i nul = _mm_setzero_si128();
  const __m128i ctrl_z = _mm_set1_epi8(kCtrlZ);
  PlainBlocks blocks{p, 0, false, false};
  unsigned gap = 0;
  unsigned carry = 0;
  __m128i cr_counts = nul;  // CRs per byte lane, for up to 255 blocks
  unsigned lane_blocks = 0;
  auto flush = [&] {
    __m128i sums = _mm_sad_epu8(cr_counts, nul);
    blocks.crs += static_cast<std::uint64_t>(_mm_cvtsi128_si32(sums)) +
                  static_cast<std::uint64_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
    cr_counts = nul;
    lane_blocks = 0;
  };
  for (; end - p >= 16; p += 16) {
    __m128i block = Load(p);
    __m128i is_cr = _mm_cmpeq_epi8(block, cr);
    const unsigned crs = Mask(is_cr);
    const unsigned lfs = Mask(_mm_cmpeq_epi8(block, lf));
    const unsigned bad = Mask(_mm_or_si128(_mm_cmpeq_epi8(block, nul), _mm_cmpeq_epi8(block, ctrl_z)));
    gap = (gap + 1) * static_cast<unsigned>(crs == 0);
    const unsigned wrong = bad | (lfs ^ (((crs << 1) | carry) & 0xFFFF));
    if ((wrong | static_cast<unsigned>(gap > kLongestPlainGap)) != 0) {
      blocks.stopped = true;
      break;
    }
    carry = crs >> 15;
    cr_counts = _mm_sub_epi8(cr_counts, is_cr);
    if (++lane_blocks == 255) flush();
  }
  flush();
  blocks.end = p;
  blocks.carry = carry != 0;
  return blocks;
}

template <typename Found>
inline void ForEachByte(const char* data, std::size_t size, char byte, Found&& found) {
  if (size < 16) return portable::ForEachByte(data, size, byte, found);
  const __m128i wanted = _mm_set1_epi8(byte);
  std::size_t i = 0;
  for (; i + 16 <= size; i += 16) {
    unsigned mask = Mask(_mm_cmpeq_epi8(Load(data + i), wanted));
    while (mask != 0) {
      found(i + static_cast<std::size_t>(std::countr_zero(mask)));
      mask &= mask - 1;
    }
  }
  if (i < size) {
    // The last block ends at the end and overlaps what was searched already.
    const std::size_t last = size - 16;
    unsigned mask = Mask(_mm_cmpeq_epi8(Load(data + last), wanted)) & (~0u << (i - last));
    while (mask != 0) {
      found(last + static_cast<std::size_t>(std::countr_zero(mask)));
      mask &= mask - 1;
    }
  }
}

template <typename Found>
inline void FindPairBackwards(const char* data, std::size_t size, char first, char second,
                              std::size_t distance, Found&& found) {
  if (size <= distance) return;
  std::size_t stop = size - distance;  // candidates lie in [0, stop)
  const __m128i firsts = _mm_set1_epi8(first);
  const __m128i seconds = _mm_set1_epi8(second);
  while (stop >= 16) {
    const std::size_t i = stop - 16;
    unsigned mask = Mask(_mm_and_si128(_mm_cmpeq_epi8(Load(data + i), firsts),
                                       _mm_cmpeq_epi8(Load(data + i + distance), seconds)));
    while (mask != 0) {
      const int top = 31 - std::countl_zero(mask);
      if (found(i + static_cast<std::size_t>(top))) return;
      mask &= ~(1u << top);
    }
    stop = i;
  }
  portable::FindPairBackwards(data, stop + distance, first, second, distance, found);
}

}  // namespace brelvik::sse2
