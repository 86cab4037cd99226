/*
 * Searches text with plain loops that keep nothing between calls. The two line searches stop at
 * the first line byte and CheckPlainBlocks at the first block that fails. ForEachByte visits every
 * match going up, while FindPairBackwards goes down and lets its callback end the search.
 */
#pragma once
// The byte-search kernels a byte at a time: the reference form of every kernel, and the
// one a host without vector instructions runs. Include text/byte_search.h instead.
#include <cstddef>
#include <cstdint>

#include "text/byte_search_types.h"

namespace brelvik::kernels::portable {

inline const char* FindLineByte(const char* p, const char* end) {
  for (; p < end; ++p) {
    if (IsLineByte(*p)) return p;
  }
  return end;
}

inline LineScan ScanLine(const char* p, const char* end, char mark) {
  LineScan scan{end, nullptr};
  for (; p < end; ++p) {
    if (IsLineByte(*p)) {
      scan.line_byte = p;
      break;
    }
    if (*p == mark && scan.first_mark == nullptr) scan.first_mark = p;
  }
  return scan;
}

inline PlainBlocks CheckPlainBlocks(const char* p, const char* end, std::size_t longest_gap) {
  PlainBlocks result{p, 0, false, false};
  std::size_t gap = 0;
  bool carry = false;
  for (; end - p >= 16; p += 16) {
    bool wrong = false;
    bool any_cr = false;
    std::uint64_t crs = 0;
    for (int i = 0; i < 16; ++i) {
      const char c = p[i];
      const bool cr = c == '\r';
      const bool lf = c == '\n';
      const bool after_cr = i == 0 ? carry : p[i - 1] == '\r';
      // An LF must stand exactly where the byte before is a CR, so this one test catches both a
      // lone LF and a lone CR. A CR in byte 15 is judged by the next block through carry.
      wrong |= c == '\0' || c == kCtrlZ || lf != after_cr;
      any_cr |= cr;
      crs += cr ? 1 : 0;
    }
    gap = any_cr ? 0 : gap + 1;
    if (wrong || gap > longest_gap) {
      result.stopped = true;
      break;
    }
    carry = p[15] == '\r';
    result.crs += crs;
  }
  // After a failure p is still the start of the failed block, whose CRs are not counted.
  result.checked_end = p;
  result.last_is_cr = carry;
  return result;
}

template <typename Found>
inline void ForEachByte(const char* data, std::size_t size, char byte, Found&& found) {
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == byte) found(i);
  }
}

template <typename Found>
inline void FindPairBackwards(const char* data, std::size_t size, char first, char second,
                              std::size_t distance, Found&& found) {
  // Keeps the subtraction below from wrapping. With size 10 and distance 3, i runs from 6 down to
  // 0.
  if (size <= distance) return;
  for (std::size_t i = size - distance; i > 0;) {
    --i;
    if (data[i] == first && data[i + distance] == second && found(i)) return;
  }
}

}  // namespace brelvik::kernels::portable
