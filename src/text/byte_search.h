#pragma once
// Byte searches sixteen bytes at a time where the host has SSE2, a byte at a time
// elsewhere. The log scan spends nearly all of its time here.
#include <bit>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace brelvik {

inline constexpr char kCtrlZ = 0x1A;

inline bool IsLineByte(char c) { return c == '\r' || c == '\n' || c == '\0' || c == kCtrlZ; }

// The first CR, LF, NUL or Ctrl-Z in [p, end), or end.
inline const char* FindLineByte(const char* p, const char* end) {
#if defined(__SSE2__)
  // All four are at most 0x1A: one unsigned comparison finds them and the rare tab or
  // other control byte, which the exact test then passes over.
  const __m128i highest = _mm_set1_epi8(kCtrlZ);
  while (end - p >= 16) {
    __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    unsigned mask = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(block, highest), block)));
    while (mask != 0) {
      const char* hit = p + std::countr_zero(mask);
      if (IsLineByte(*hit)) return hit;
      mask &= mask - 1;
    }
    p += 16;
  }
#endif
  for (; p < end; ++p) {
    if (IsLineByte(*p)) return p;
  }
  return end;
}

// FindLineByte that also notes the first `mark` byte on the way, in `first_mark`
// (left as it is when there is none). The scan watches for '#' this way, so that lines
// without a door text cost no second pass.
inline const char* FindLineByte(const char* p, const char* end, char mark,
                                const char*& first_mark) {
#if defined(__SSE2__)
  const __m128i highest = _mm_set1_epi8(kCtrlZ);
  const __m128i marks = _mm_set1_epi8(mark);
  while (end - p >= 16) {
    __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i hits = _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(block, highest), block),
                                _mm_cmpeq_epi8(block, marks));
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
    while (mask != 0) {
      const char* hit = p + std::countr_zero(mask);
      if (IsLineByte(*hit)) return hit;
      if (*hit == mark && first_mark == nullptr) first_mark = hit;
      mask &= mask - 1;
    }
    p += 16;
  }
#endif
  for (; p < end; ++p) {
    if (IsLineByte(*p)) return p;
    if (*p == mark && first_mark == nullptr) first_mark = p;
  }
  return end;
}

#if defined(__SSE2__)
// Line bytes (and tabs and the like, at most 0x1A) and `mark` bytes among the 64 bytes
// at p, one bit a byte. No loop and no branch: most log lines are shorter than 64 bytes.
struct Window {
  std::uint64_t line_bytes;
  std::uint64_t marks;
};

inline Window Scan64(const char* p, char mark) {
  const __m128i highest = _mm_set1_epi8(kCtrlZ);
  const __m128i marks = _mm_set1_epi8(mark);
  Window window{0, 0};
  for (int i = 0; i < 4; ++i) {
    __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
    auto low = static_cast<std::uint64_t>(static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(block, highest), block))));
    auto hash = static_cast<std::uint64_t>(
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, marks))));
    window.line_bytes |= low << (16 * i);
    window.marks |= hash << (16 * i);
  }
  return window;
}
#endif

// Calls found(i) for the index of every `byte` in [data, data + size), in order.
template <typename Found>
inline void ForEachByte(const char* data, std::size_t size, char byte, Found&& found) {
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i wanted = _mm_set1_epi8(byte);
  for (; i + 16 <= size; i += 16) {
    __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, wanted)));
    while (mask != 0) {
      found(i + static_cast<std::size_t>(std::countr_zero(mask)));
      mask &= mask - 1;
    }
  }
  if (size >= 16 && i < size) {
    // The last block ends at the end and overlaps what was searched already.
    std::size_t last = size - 16;
    __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + last));
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, wanted)));
    mask &= ~0u << (i - last);
    while (mask != 0) {
      found(last + static_cast<std::size_t>(std::countr_zero(mask)));
      mask &= mask - 1;
    }
    return;
  }
#endif
  for (; i < size; ++i) {
    if (data[i] == byte) found(i);
  }
}

// Calls found(i) for the i where data[i] is `first` and data[i + distance] is `second`,
// from the last backwards, until found returns true.
template <typename Found>
inline void FindPairBackwards(const char* data, std::size_t size, char first, char second,
                              std::size_t distance, Found&& found) {
  if (size <= distance) return;
  std::size_t stop = size - distance;  // candidates lie in [0, stop)
#if defined(__SSE2__)
  const __m128i firsts = _mm_set1_epi8(first);
  const __m128i seconds = _mm_set1_epi8(second);
  while (stop >= 16) {
    const std::size_t i = stop - 16;
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + distance));
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_and_si128(_mm_cmpeq_epi8(a, firsts), _mm_cmpeq_epi8(b, seconds))));
    while (mask != 0) {
      const int top = 31 - std::countl_zero(mask);
      if (found(i + static_cast<std::size_t>(top))) return;
      mask &= ~(1u << top);
    }
    stop = i;
  }
#endif
  while (stop > 0) {
    --stop;
    if (data[stop] == first && data[stop + distance] == second && found(stop)) return;
  }
}

}  // namespace brelvik
