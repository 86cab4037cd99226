#pragma once
// The byte search that the log scan spends nearly all its time in: the map of where
// lines end and where the scan's bytes stand. One source (line_map.h) holds the rules;
// each processor adds only its mask step (mask_step_*.cpp): AVX-512, AVX2 and SSE2 on
// x86-64, NEON on aarch64, and a portable one, eight bytes at a time in a 64-bit word,
// that every processor runs. BestKernels picks once, from what the processor has, so one
// binary runs on every processor of its architecture.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "scan/log_texts.h"
#include "text/line_reader.h"

// The one test of what the compiler targets. The vector mask steps are written with
// GCC's and Clang's vector types; any other compiler builds the portable one alone, and
// so does BRELVIK_PORTABLE_KERNELS, set by the `portable` preset, so that it is tested
// on any machine. MinGW's GCC aligns the stack to no more than 16 bytes (GCC bug
// 54412), so a wide register it spilled would fault: its builds leave AVX-512 out, and
// the AVX2 step, like the kernels before it, keeps its registers off the stack (its
// object holds no aligned stack move).
#if !defined(BRELVIK_PORTABLE_KERNELS) && defined(__GNUC__)
#if defined(__x86_64__)
#define BRELVIK_KERNELS_X86_64 1
#if !defined(__MINGW32__)
#define BRELVIK_KERNELS_AVX512 1
#endif
#elif defined(__aarch64__)
#define BRELVIK_KERNELS_NEON 1
#endif
#endif

namespace brelvik {

// A byte the map looks for besides the line ends, kept only where the bytes near it
// hold what is expected too.
struct Probe {
  struct Near {
    int offset;  // -8 to 8
    char byte;
  };
  char byte;
  Near near[2];
};

// The scan's: the '#' of "DOOR #: ", with the 'D' five before it and the ':' after it,
// and the 'b' of "bps on", with the 'p' after it and the 'n' five after. So a log dense
// with '#' or 'b' alone costs the scan no more than any other.
inline constexpr Probe kDoorMark{kDoorLead[kDoorHash],
                                 {{-static_cast<int>(kDoorHash), kDoorLead[0]},
                                  {1, kDoorLead[kDoorHash + 1]}}};
inline constexpr Probe kBpsOnPair{kBpsOn[0], {{1, kBpsOn[1]}, {5, kBpsOn[5]}}};

// What a map holds besides the line ends: marks (kDoorMark), pairs (kBpsOnPair), for
// which the map also tells the lines apart by their parity.
struct Probes {
  bool marks = false;
  bool pairs = false;
};

// A word of a map that has a bit set: which word, and its bits. While pairs are asked
// for, also which of its bytes stand after an odd number of the run's line ends (bit i:
// those before the word and those at or before byte i), so that the lines read in pairs
// can be told apart without a count.
struct MapWord {
  std::uint32_t word;
  std::uint64_t bits;
  std::uint64_t odd_lines;
};

// How far around the data map_lines and last_pair read: the bytes before it (a probe's
// near bytes, the line end before) and after it (the rest of the last block, and a
// probe's near bytes beyond that).
inline constexpr std::size_t kMapReadsBefore = 16;
inline constexpr std::size_t kMapReadsAfter = 72;

// Whole lines mapped in bulk, one bit a byte: bit i of word i / 64 stands for byte i.
// The line ends come as every word; the probes, which most words lack, as the words
// that have them, in order. It holds room for the map of up to `capacity` bytes, made
// once: map_lines allocates nothing.
struct LineMap {
  explicit LineMap(std::size_t capacity);

  std::uint64_t* ends;        // the CRs that end lines: a word per 64 bytes, and one more
  std::uint64_t* dirty;       // those of lines that hold NULs between ordinary bytes: the same
  std::uint64_t* mark_bytes;  // every byte of the probes' mark, near bytes or not: the same
  MapWord* marks;             // the probes' mark: the words that hold one
  MapWord* pairs;             // the probes' pair: the same
  std::size_t mark_words = 0;
  std::size_t pair_words = 0;
  std::size_t dirty_words = 0;  // at least the words of `dirty` that are not 0
  std::size_t size = 0;         // bytes of whole lines mapped, from the start
  std::size_t lines = 0;
  bool stopped = false;  // ended before the whole lines of the data did (see map_lines)
  // While pairs are asked for (no first date known), signs of line ends gone wrong in
  // every byte mapped, the lines past `size` too: an LF that no CR ending a line comes
  // right before (it stays in its line), and CR CR LF whose first CR ends a line.
  bool line_feeds = false;
  bool cr_cr_lf = false;
  std::size_t capacity;

 private:
  std::unique_ptr<std::uint64_t[]> words_;  // ends, dirty and mark_bytes
  std::unique_ptr<MapWord[]> listed_;       // marks and pairs
};

struct ByteKernels {
  const char* name;
  // Maps the whole lines at the start of [p, p + size), which must begin a line, under
  // the line-end rules of the LineReader (line_map.h builds them on bits); `size` is at
  // most the map's capacity. It stops (`stopped`) before the first line that the rules
  // must take one at a time: one that holds a Ctrl-Z, or that may be longer than
  // `line_limit` bytes. A CR on the last byte is left for more data. Reads the
  // kMapReadsBefore bytes before p, which must be how the line before ended (a CR, or a
  // CR and its LF) or NULs, and the kMapReadsAfter bytes after p + size.
  void (*map_lines)(const char* p, std::size_t size, const Probes& probes, std::size_t line_limit,
                    LineMap& map);
  // Where the last pair in [p + from, p + before) stands, from p; or SIZE_MAX. Looks back
  // a block at a time, so it costs what lies after that pair. Reads as map_lines does
  // around the bytes.
  std::size_t (*last_pair)(const char* p, std::size_t from, std::size_t before);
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

// The line ends (bits of `ends`) whose line holds a bit of `bits`, for a 64-byte word of
// a run: each bit, added to those that are not line ends, carries up to the next end.
// `carry` (0 or 1) says whether the line under way into the word holds one, and is left
// saying it of the line under way out of it.
inline std::uint64_t LineEndsAfter(std::uint64_t ends, std::uint64_t bits, std::uint64_t& carry) {
  const std::uint64_t between = ~ends;
  const std::uint64_t sum = between + bits;
  const std::uint64_t with_in = sum + carry;
  carry = (sum < between ? 1 : 0) | (with_in < sum ? 1 : 0);
  return with_in & ends;
}

// The bits set in words[0, n), the same way: eight words at a time added bit-sliced (a
// carry-save adder per three), so one count stands for eight.
inline std::size_t CountBitsIn(const std::uint64_t* words, std::size_t n) {
  // The sum of a, b and c: its twos into `twos`, its ones into `ones`.
  auto add = [](std::uint64_t& twos, std::uint64_t& ones, std::uint64_t a, std::uint64_t b,
                std::uint64_t c) {
    const std::uint64_t u = a ^ b;
    twos = (a & b) | (u & c);
    ones = u ^ c;
  };
  std::size_t eights_total = 0;
  std::uint64_t ones = 0;
  std::uint64_t twos = 0;
  std::uint64_t fours = 0;
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t twos_a, twos_b, fours_a, fours_b, eights;
    add(twos_a, ones, ones, words[i], words[i + 1]);
    add(twos_b, ones, ones, words[i + 2], words[i + 3]);
    add(fours_a, twos, twos, twos_a, twos_b);
    add(twos_a, ones, ones, words[i + 4], words[i + 5]);
    add(twos_b, ones, ones, words[i + 6], words[i + 7]);
    add(fours_b, twos, twos, twos_a, twos_b);
    add(eights, fours, fours, fours_a, fours_b);
    eights_total += static_cast<std::size_t>(CountBits(eights));
  }
  std::size_t total = 8 * eights_total + 4 * static_cast<std::size_t>(CountBits(fours)) +
                      2 * static_cast<std::size_t>(CountBits(twos)) +
                      static_cast<std::size_t>(CountBits(ones));
  for (; i < n; ++i) total += static_cast<std::size_t>(CountBits(words[i]));
  return total;
}

}  // namespace brelvik
