#pragma once
// The byte-search kernels sixteen bytes at a time with SSE2, which every x86-64
// processor has. Include text/byte_search.h instead: it decides whether this is built.
#include <emmintrin.h>

#include <bit>
#include <cstddef>
#include <cstdint>

#include "text/byte_search_types.h"

namespace brelvik::kernels::sse2 {

inline __m128i Load(const char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline unsigned Bits(__m128i v) { return static_cast<unsigned>(_mm_movemask_epi8(v)); }

// CR, LF, NUL and Ctrl-Z are all at most 0x1A: one unsigned comparison finds them and
// the rare tab or other control byte, which the exact test then passes over.
inline unsigned LowBytes(__m128i block) {
  return Bits(_mm_cmpeq_epi8(_mm_min_epu8(block, _mm_set1_epi8(kCtrlZ)), block));
}

inline const char* FindLineByte(const char* p, const char* end) {
  while (end - p >= 16) {
    unsigned mask = LowBytes(Load(p));
    while (mask != 0) {
      const char* hit = p + std::countr_zero(mask);
      if (IsLineByte(*hit)) return hit;
      mask &= mask - 1;
    }
    p += 16;
  }
  for (; p < end; ++p) {
    if (IsLineByte(*p)) return p;
  }
  return end;
}

inline LineScan ScanLine(const char* p, const char* end, char mark) {
  const __m128i marks = _mm_set1_epi8(mark);
  LineScan scan{end, nullptr};
  // Most log lines are shorter than 64 bytes: one window with no loop and no branch
  // finds their end.
  if (end - p >= 64) {
    std::uint64_t low = 0;
    std::uint64_t hashes = 0;
    for (int i = 0; i < 4; ++i) {
      __m128i block = Load(p + 16 * i);
      low |= std::uint64_t{LowBytes(block)} << (16 * i);
      hashes |= std::uint64_t{Bits(_mm_cmpeq_epi8(block, marks))} << (16 * i);
    }
    while (low != 0) {
      const int at = std::countr_zero(low);
      if (IsLineByte(p[at])) {
        const std::uint64_t before = hashes & ((std::uint64_t{1} << at) - 1);
        if (before != 0) scan.first_mark = p + std::countr_zero(before);
        scan.line_byte = p + at;
        return scan;
      }
      low &= low - 1;
    }
    if (hashes != 0) scan.first_mark = p + std::countr_zero(hashes);
    p += 64;
  }
  while (end - p >= 16) {
    __m128i block = Load(p);
    unsigned mask = LowBytes(block) | Bits(_mm_cmpeq_epi8(block, marks));
    while (mask != 0) {
      const char* hit = p + std::countr_zero(mask);
      if (IsLineByte(*hit)) {
        scan.line_byte = hit;
        return scan;
      }
      if (*hit == mark && scan.first_mark == nullptr) scan.first_mark = hit;
      mask &= mask - 1;
    }
    p += 16;
  }
  for (; p < end; ++p) {
    if (IsLineByte(*p)) {
      scan.line_byte = p;
      return scan;
    }
    if (*p == mark && scan.first_mark == nullptr) scan.first_mark = p;
  }
  return scan;
}

inline PlainBlocks CheckPlainBlocks(const char* p, const char* end, std::size_t longest_gap) {
  // No branch depends on where the lines end. CRs are summed per byte lane and the
  // lanes added up every 255 blocks, before a lane could overflow.
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i nul = _mm_setzero_si128();
  const __m128i ctrl_z = _mm_set1_epi8(kCtrlZ);
  PlainBlocks result{p, 0, false, false};
  std::size_t gap = 0;
  unsigned carry = 0;
  __m128i cr_counts = nul;
  unsigned lane_blocks = 0;
  auto flush = [&] {
    __m128i sums = _mm_sad_epu8(cr_counts, nul);
    result.crs += static_cast<std::uint64_t>(_mm_cvtsi128_si32(sums)) +
                  static_cast<std::uint64_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
    cr_counts = nul;
    lane_blocks = 0;
  };
  for (; end - p >= 16; p += 16) {
    __m128i block = Load(p);
    __m128i is_cr = _mm_cmpeq_epi8(block, cr);
    const unsigned crs = Bits(is_cr);
    const unsigned lfs = Bits(_mm_cmpeq_epi8(block, lf));
    const unsigned bad = Bits(_mm_or_si128(_mm_cmpeq_epi8(block, nul), _mm_cmpeq_epi8(block, ctrl_z)));
    gap = (gap + 1) * static_cast<std::size_t>(crs == 0);
    const unsigned wrong = bad | (lfs ^ (((crs << 1) | carry) & 0xFFFF));
    if ((wrong | static_cast<unsigned>(gap > longest_gap)) != 0) {
      result.stopped = true;
      break;
    }
    carry = crs >> 15;
    cr_counts = _mm_sub_epi8(cr_counts, is_cr);
    if (++lane_blocks == 255) flush();
  }
  flush();
  result.checked_end = p;
  result.last_is_cr = carry != 0;
  return result;
}

template <typename Found>
inline void ForEachByte(const char* data, std::size_t size, char byte, Found&& found) {
  const __m128i wanted = _mm_set1_epi8(byte);
  std::size_t i = 0;
  for (; i + 16 <= size; i += 16) {
    unsigned mask = Bits(_mm_cmpeq_epi8(Load(data + i), wanted));
    while (mask != 0) {
      found(i + static_cast<std::size_t>(std::countr_zero(mask)));
      mask &= mask - 1;
    }
  }
  if (size >= 16 && i < size) {
    // The last block ends at the end and overlaps what was searched already.
    const std::size_t last = size - 16;
    unsigned mask = Bits(_mm_cmpeq_epi8(Load(data + last), wanted));
    mask &= ~0u << (i - last);
    while (mask != 0) {
      found(last + static_cast<std::size_t>(std::countr_zero(mask)));
      mask &= mask - 1;
    }
    return;
  }
  for (; i < size; ++i) {
    if (data[i] == byte) found(i);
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
    unsigned mask = Bits(_mm_and_si128(_mm_cmpeq_epi8(Load(data + i), firsts),
                                       _mm_cmpeq_epi8(Load(data + i + distance), seconds)));
    while (mask != 0) {
      const int top = 31 - std::countl_zero(mask);
      if (found(i + static_cast<std::size_t>(top))) return;
      mask &= ~(1u << top);
    }
    stop = i;
  }
  while (stop > 0) {
    --stop;
    if (data[stop] == first && data[stop + distance] == second && found(stop)) return;
  }
}

}  // namespace brelvik::kernels::sse2
