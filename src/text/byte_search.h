#pragma once
// The byte searches that the line reader and the log scan spend nearly all their time
// in. Each kernel has a portable form (byte_search_portable.h) and a vector form beside
// it; this is the one place that picks which is built.
//
// SSE2 is part of x86-64 and of every x86 target that GCC, Clang or MSVC are told may
// use it (__SSE2__ for the first two; _M_X64 and _M_IX86_FP for MSVC, which never
// defines __SSE2__). BRELVIK_PORTABLE_KERNELS, set by the `portable` preset, builds the
// portable forms anywhere so that they are tested on the development machine too.
#include "text/byte_search_portable.h"
#include "text/byte_search_types.h"

#if !defined(BRELVIK_PORTABLE_KERNELS) && \
    (defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2))
#define BRELVIK_KERNELS_SSE2 1
#include "text/byte_search_sse2.h"
#endif

namespace brelvik {

namespace kernels {
#if defined(BRELVIK_KERNELS_SSE2)
namespace active = sse2;
inline constexpr const char* kActiveName = "sse2";
#else
namespace active = portable;
inline constexpr const char* kActiveName = "portable";
#endif
}  // namespace kernels

// The first CR, LF, NUL or Ctrl-Z in [p, end), or end.
inline const char* FindLineByte(const char* p, const char* end) {
  return kernels::active::FindLineByte(p, end);
}

// The first line byte in [p, end) (or end), and the first `mark` byte before it (or
// null): the line reader notes where a line's first '#' stands at no second pass.
inline kernels::LineScan ScanLine(const char* p, const char* end, char mark) {
  return kernels::active::ScanLine(p, end, mark);
}

// The bulk path's check of a run of plain CR LF lines from p, sixteen bytes a block, up
// to the last whole block before end. A block holding a NUL, a Ctrl-Z, an LF not after a
// CR or a CR not before an LF fails, and so does the block after `longest_gap` blocks in
// a row without a CR (a line that may be too long).
inline kernels::PlainBlocks CheckPlainBlocks(const char* p, const char* end,
                                             std::size_t longest_gap) {
  return kernels::active::CheckPlainBlocks(p, end, longest_gap);
}

// Calls found(i) for the index of every `byte` in [data, data + size), in order.
template <typename Found>
inline void ForEachByte(const char* data, std::size_t size, char byte, Found&& found) {
  kernels::active::ForEachByte(data, size, byte, found);
}

// Calls found(i) for the i where data[i] is `first` and data[i + distance] is `second`,
// from the last backwards, until found returns true.
template <typename Found>
inline void FindPairBackwards(const char* data, std::size_t size, char first, char second,
                              std::size_t distance, Found&& found) {
  kernels::active::FindPairBackwards(data, size, first, second, distance, found);
}

}  // namespace brelvik
