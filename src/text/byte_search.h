#pragma once
// The byte searches that the line reader (and through it the scan) spends nearly all of
// its time in, as sets of kernels with the same results: portable C++ that works eight
// bytes at a time in a 64-bit word, and where the processor has them SSE2 and AVX2
// (x86-64) or NEON (aarch64). The set is chosen once, from what the processor has.
//
// Vector sets are built where the compiler can target them: GCC and Clang say SSE2 with
// __SSE2__, MSVC with _M_X64, or _M_IX86_FP 2 for 32-bit x86 under /arch:SSE2 and above;
// AVX2 is compiled for x86-64 (by GCC, Clang and MSVC, not by MinGW) into functions of
// its own and run only where the processor has it. BRELVIK_PORTABLE_KERNELS (the CMake
// option) builds the portable set alone.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>

namespace brelvik {

inline constexpr char kCtrlZ = 0x1A;

inline bool IsLineByte(char c) { return c == '\r' || c == '\n' || c == '\0' || c == kCtrlZ; }

// The set bits of a mask. GCC and Clang make std::popcount a library call where the
// build may not use the POPCNT instruction (x86-64 before its v2 level): this is a few
// steps instead.
inline int CountBits(std::uint64_t bits) {
#if defined(__POPCNT__) || !(defined(__x86_64__) || defined(__i386__))
  return std::popcount(bits);
#else
  bits -= (bits >> 1) & 0x5555555555555555;
  bits = (bits & 0x3333333333333333) + ((bits >> 2) & 0x3333333333333333);
  bits = (bits + (bits >> 4)) & 0x0F0F0F0F0F0F0F0F;
  return static_cast<int>((bits * 0x0101010101010101) >> 56);
#endif
}

// What a pass (below) finds in one window of 64 bytes; bit i of a mask stands for the
// window's byte i.
struct WindowInfo {
  std::uint64_t line_ends;     // the CRs that end lines
  std::uint64_t marks;         // the mark bytes
  std::uint64_t candidates;    // the candidate bytes
  std::uint32_t lines_before;  // the line ends in the windows before it
  std::uint32_t unused;
};

// One fused pass over the bytes at `data`, a window at a time, for the line reader's
// runs of lines. It starts at the start of a line and goes on while a whole window is
// left in `size`, deciding each window's line ends by the line-end rules (a CR ends a
// line unless it comes straight after an LF of that line; a lone LF stays in its line)
// and noting its mark and candidate bytes. It stops before the first window that the
// rules could not settle without reading lines one by one: one holding a Ctrl-Z, or a
// NUL anywhere but in a run of NULs that the line's own CR ends (after no LF of the
// line), or a window in which a line may pass the line limit.
struct LineScan {
  // What to search.
  const char* data = nullptr;
  std::size_t size = 0;
  char mark = '\0';        // a byte noted wherever it stands (never a line byte)
  char candidate = '\0';   // another, noted apart
  // Where the results go: room for size / 64 windows in each.
  WindowInfo* windows = nullptr;
  std::uint32_t* marked = nullptr;  // the windows that hold a mark, ascending
  std::size_t marked_count = 0;     // set by the pass
};

enum class KernelSet : unsigned char { kPortable, kSse2, kAvx2, kNeon };

struct ByteKernels {
  KernelSet set;
  const char* name;
  // The windows the pass settled (see LineScan).
  std::size_t (*scan_lines)(LineScan& scan);
  // The first CR, LF, NUL or Ctrl-Z in [p, end), or end; notes the first `mark` byte
  // before it in `first_mark` unless that is set already.
  const char* (*find_line_byte)(const char* p, const char* end, char mark, const char*& first_mark);
};

// The fastest set that this processor runs, chosen at the first call.
const ByteKernels& BestKernels();

// Every set that this build holds and this processor runs, the portable one first: for
// tests and benchmarks, which hand one to a LineReader.
std::span<const ByteKernels* const> RunnableKernels();

}  // namespace brelvik
