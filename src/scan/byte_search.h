#pragma once
// The byte search that the log scan spends nearly all its time in: the map of where
// lines end and where the scan's bytes stand. Every kernel has a portable form
// (byte_search_portable.cpp, eight bytes at a time in a 64-bit word) and vector forms
// beside it: SSE2 and AVX2 on x86-64, NEON on aarch64. BestKernels picks once, from
// what the processor has, so one binary runs on every processor of its architecture.
#include <cstddef>
#include <cstdint>
#include <span>

#include "text/line_reader.h"

// The one test of what the compiler targets, for GCC, Clang and MSVC alike (MSVC never
// defines __SSE2__ or __aarch64__). BRELVIK_PORTABLE_KERNELS, set by the `portable`
// preset, builds the portable forms alone, so that they are tested on any machine.
#if !defined(BRELVIK_PORTABLE_KERNELS)
#if defined(__x86_64__) || defined(_M_X64)
#define BRELVIK_KERNELS_X86_64 1
#elif defined(__aarch64__) || defined(_M_ARM64)
#define BRELVIK_KERNELS_NEON 1
#endif
#endif

namespace brelvik {

// What the bulk reading looks for besides the line ends: a byte (the scan's '#'), and a
// pair of bytes a few apart (the 'b' and 'n' of "bps on"). A NUL asks for none: NUL
// never stays in a line.
struct Probes {
  char mark = '\0';
  char pair_first = '\0';
  char pair_second = '\0';
  unsigned pair_distance = 1;  // 1 to 8
};

// A word of a map that has a bit set: which word, how many lines of the run end before
// it, and its bits. While pairs are asked for, also which of its bytes stand after an
// odd number of the run's line ends (bit i: those before the word and those at or
// before byte i), so that the lines read in pairs can be told apart without a count.
struct MapWord {
  std::uint32_t word;
  std::uint32_t lines_before;
  std::uint64_t bits;
  std::uint64_t odd_lines;
};

// Whole lines mapped in bulk, one bit a byte: bit i of word i / 64 stands for byte i.
// The line ends come as every word; the probes, which most words lack, as the words
// that have them, in order.
struct LineMap {
  std::uint64_t* ends;    // the CRs that end lines: one word per 64 bytes
  MapWord* marks;         // the probes' mark: room for a word per 64 bytes, and one more
  MapWord* pairs;         // pair_first with pair_second pair_distance bytes further on
  std::size_t mark_words = 0;
  std::size_t pair_words = 0;
  std::size_t size = 0;   // bytes of whole lines mapped, from the start
  std::size_t lines = 0;
  bool stopped = false;   // ended before the whole lines of the data did (see MapLines)
};

struct ByteKernels {
  const char* name;
  // Maps the whole lines at the start of [p, p + size), which must begin a line, under
  // the line-end rules of the LineReader (byte_search_blocks.h builds them on bits). It
  // stops (`stopped`) before the first line that the rules must take
  // one at a time: one that holds a Ctrl-Z, or NULs with ordinary bytes on both sides
  // (a search of the raw bytes would not see what the line holds), or that may be
  // longer than `line_limit` bytes. A CR on the last byte is left for more data.
  // Reads the two bytes before p, which must be how the line before ended (a CR, or a
  // CR and its LF) or NULs, and up to 72 bytes past p + size.
  void (*map_lines)(const char* p, std::size_t size, const Probes& probes, std::size_t line_limit,
                    LineMap& map);
};

// The fastest kernels this processor runs, chosen on first use.
const ByteKernels& BestKernels();
// Every form this processor runs, the best first and the portable one last (tests,
// fuzzers and benchmarks go through each).
std::span<const ByteKernels* const> RunnableKernels();

// How many bits are set, without the library call that GCC makes for std::popcount
// when the processor may lack the instruction.
inline int CountBits(std::uint64_t x) {
  x = x - ((x >> 1) & 0x5555555555555555u);
  x = (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
  return static_cast<int>((x * 0x0101010101010101u) >> 56);
}

}  // namespace brelvik
