#pragma once
// The byte-search kernels a byte at a time, for every host and compiler. Each gives the
// same results as its vector form (byte_search_sse2.h); byte_search.h picks one set.
#include <bit>
#include <cstddef>
#include <cstdint>

#include "text/text.h"

namespace brelvik {

inline constexpr char kCtrlZ = 0x1A;

inline bool IsLineByte(char c) { return c == '\r' || c == '\n' || c == '\0' || c == kCtrlZ; }

// Line bytes (and tabs and the like: every byte up to 0x1A) and `mark` bytes among the
// 64 bytes of a window, one bit a byte, the first byte in the lowest bit.
struct Window {
  std::uint64_t line_bytes;
  std::uint64_t marks;
};

// Plain CR LF lines checked sixteen bytes at a time (CheckPlainBlocks).
struct PlainBlocks {
  const char* end;      // the end of the blocks found plain
  std::uint64_t crs;    // the CRs in them
  bool carry;           // their last byte is a CR, whose LF is not checked yet
  bool stopped;         // the block at `end` is not plain, or a line there may be too long
};

// Blocks in a row without a CR after which a line may be over the limit.
inline constexpr unsigned kLongestPlainGap = (kLineLimit - 32) / 16;

namespace portable {

inline unsigned char Byte(const char* p) { return static_cast<unsigned char>(*p); }

// The first CR, LF, NUL or Ctrl-Z in [p, end), or end.
inline const char* FindLineByte(const char* p, const char* end) {
  for (; p < end; ++p) {
    if (IsLineByte(*p)) return p;
  }
  return end;
}

// FindLineByte that also notes the first `mark` byte on the way, in `first_mark`
// (left as it is when there is none, or when it is set already).
inline const char* FindLineByte(const char* p, const char* end, char mark,
                                const char*& first_mark) {
  for (; p < end; ++p) {
    if (IsLineByte(*p)) return p;
    if (*p == mark && first_mark == nullptr) first_mark = p;
  }
  return end;
}

inline Window Scan64(const char* p, char mark) {
  Window window{0, 0};
  for (unsigned i = 0; i < 64; ++i) {
    window.line_bytes |= std::uint64_t{Byte(p + i) <= kCtrlZ} << i;
    window.marks |= std::uint64_t{p[i] == mark} << i;
  }
  return window;
}

// Sixteen-byte blocks from p while a whole one is left before end, up to the first
// that is not plain: one holding a NUL or a Ctrl-Z, an LF not straight after a CR or a
// CR not straight before an LF (the CR on a block's last byte is checked with the next
// block), or the block after kLongestPlainGap blocks in a row without a CR.
inline PlainBlocks CheckPlainBlocks(const char* p, const char* end) {
  PlainBlocks blocks{p, 0, false, false};
  unsigned gap = 0;
  bool carry = false;
  for (; end - p >= 16; p += 16) {
    unsigned crs = 0;
    bool plain = true;
    bool after_cr = carry;
    for (int i = 0; i < 16; ++i) {
      const char c = p[i];
      plain = plain && c != '\0' && c != kCtrlZ && (c == '\n') == after_cr;
      after_cr = c == '\r';
      crs += after_cr ? 1 : 0;
    }
    gap = crs == 0 ? gap + 1 : 0;
    if (!plain || gap > kLongestPlainGap) {
      blocks.stopped = true;
      break;
    }
    carry = after_cr;
    blocks.crs += crs;
  }
  blocks.end = p;
  blocks.carry = carry;
  return blocks;
}

// Calls found(i) for the index of every `byte` in [data, data + size), in order.
template <typename Found>
inline void ForEachByte(const char* data, std::size_t size, char byte, Found&& found) {
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == byte) found(i);
  }
}

// Calls found(i) for the i where data[i] is `first` and data[i + distance] is `second`,
// from the last backwards, until found returns true.
template <typename Found>
inline void FindPairBackwards(const char* data, std::size_t size, char first, char second,
                              std::size_t distance, Found&& found) {
  if (size <= distance) return;
  for (std::size_t stop = size - distance; stop > 0;) {
    --stop;
    if (data[stop] == first && data[stop + distance] == second && found(stop)) return;
  }
}

}  // namespace portable
}  // namespace brelvik
