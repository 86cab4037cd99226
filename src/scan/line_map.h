#pragma once
// The map of a run of lines, written once for every processor: the line-end rules on
// 64-byte blocks of bits, and the probes' confirmations. What differs between
// processors is the mask step alone, which each mask_step_*.cpp supplies as a struct:
//
//   static constexpr bool kPopcount;  // std::popcount is one instruction
//   template <std::size_t N> struct Wanted;  // N byte values, made ready for comparing
//   template <std::size_t N> static Wanted<N> Want(const std::array<char, N>& bytes);
//       // both from VectorBytes<Bytes> for a step of GCC's and Clang's vector types
//   template <std::size_t N>
//   static void Masks(const char* p, const Wanted<N>& wanted, std::uint64_t (&masks)[N]);
//       // bit j of masks[i] set when p[j] == bytes[i], for the 64 bytes at p
//   static std::uint64_t PrefixParity(std::uint64_t x);  // optional: bit i, the parity of
//       // bits 0..i, for a processor with a carry-less multiply (else by shifts)
//   static constexpr bool kFewBytesAtATime;  // optional: see FewBytesAtATime
//
// and `MapLines<Step>` and `LastPair<Step>` are its map_lines and last_pair. For the mask
// step files only, which include it after every other header and after choosing their
// instructions. Everything here has internal linkage: each file has its own copy, built
// for its own instructions, and no copy built for AVX-512 can stand in for another
// file's.
#include <array>
#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "scan/byte_search.h"

namespace brelvik::kernels {
namespace {

// A mask step reads a block's 64 bytes and, for a probe, 64 more from each near byte's
// offset; the tiers look at the two bytes before a block and the one after it. So the
// last block, which starts at the data's last byte at most, reads 63 bytes and a near
// byte's offset past it, and the first block that offset before the data.
constexpr bool ReachesWithin(const Probe& probe) {
  for (const Probe::Near& near : probe.near) {
    if (near.offset < -8 || near.offset > 8) return false;
  }
  return true;
}
static_assert(ReachesWithin(kDoorMark) && ReachesWithin(kBpsOnPair));
static_assert(8 <= kMapReadsBefore && 63 + 8 < kMapReadsAfter);

// Want for a mask step of GCC's and Clang's vector types: each byte value in every lane.
template <class Bytes>
struct VectorBytes {
  using Lane = std::remove_cvref_t<decltype(std::declval<Bytes>()[0])>;
  template <std::size_t N>
  using Wanted = std::array<Bytes, N>;
  template <std::size_t N>
  static Wanted<N> Want(const std::array<char, N>& bytes) {
    Wanted<N> wanted;
    for (std::size_t i = 0; i < N; ++i) wanted[i] = Bytes{} + static_cast<Lane>(bytes[i]);
    return wanted;
  }
};

// One bit a byte of a 64-byte block: bit i for byte i.
struct BlockBits {
  std::uint64_t cr;
  std::uint64_t lf;
  std::uint64_t nul;
  std::uint64_t ctrl_z;
  std::uint64_t mark;
  std::uint64_t pair;
  std::uint64_t mark_byte;  // the mark's byte, whatever stands near it
};

// Bit i set when an odd number of bits stand at or below i: the step's own where it has
// one (a carry-less multiply), else by shifts.
template <class Step>
std::uint64_t PrefixParity(std::uint64_t x) {
  if constexpr (requires(std::uint64_t v) { Step::PrefixParity(v); }) {
    return Step::PrefixParity(x);
  } else {
    for (int shift = 1; shift < 64; shift *= 2) x ^= x << shift;
    return x;
  }
}

template <class Classifier>
int Count(std::uint64_t x) {
  if constexpr (Classifier::kPopcount) {
    return std::popcount(x);
  } else {
    return CountBits(x);
  }
}

// What plain blocks hand one another of NULs in text, as BlockState has it.
struct PlainNuls {
  std::uint64_t text_nuls = 0;
  std::uint64_t dirty_line = 0;
};

// What one block hands the next; all zero at the start of a line. Each carry is 0 or 1,
// standing for bit 63 of the block before.
struct BlockState {
  std::uint64_t last_cr = 0;
  std::uint64_t before_last_cr = 0;  // byte 62
  std::uint64_t last_lf = 0;
  std::uint64_t lf_nuls = 0;      // it ended in NULs that follow an LF
  std::uint64_t in_line_end = 0;  // its last byte belongs to a line end (see Step)
  std::uint64_t last_ordinary = 0;
  std::uint64_t text_nuls = 0;   // it ended in NULs that follow an ordinary byte
  std::uint64_t dirty_line = 0;  // the line under way holds NULs between ordinary bytes
  bool text_nuls_seen = false;   // the last block Step took had NULs between ordinary bytes

  // Whether a plain block may follow: nothing carried over but a plain line end.
  bool Clean() const {
    return (lf_nuls | text_nuls | dirty_line | ((last_cr | last_lf) & ~in_line_end)) == 0;
  }

  // After plain blocks that followed a clean one: every CR ended a line and every LF
  // went with one. `cr` holds the CRs of the last of them, `last` its last byte, `nuls`
  // what they carry of NULs in text.
  void AfterPlain(std::uint64_t cr, char last, const PlainNuls& nuls) {
    last_cr = cr >> 63;
    before_last_cr = (cr >> 62) & 1;
    last_lf = last == '\n' ? 1 : 0;
    in_line_end = last_cr | last_lf;
    last_ordinary = (in_line_end | nuls.text_nuls) ^ 1;
    text_nuls = nuls.text_nuls;
    dirty_line = nuls.dirty_line;
  }

  // After blocks that Simple took, the last of them with these line ends, last byte and
  // byte before it.
  void AfterSimple(std::uint64_t ends, char last, char before) {
    last_cr = last == '\r' ? 1 : 0;
    before_last_cr = before == '\r' ? 1 : 0;
    last_lf = last == '\n' ? 1 : 0;
    in_line_end = (ends >> 63) | (last_lf & (ends >> 62));
    last_ordinary = last != '\r' && last != '\n' && last != '\0' && last != kCtrlZ ? 1 : 0;
  }

  // One of the bit forms of the line-end rules, for speed: held to ReadLine's reading
  // (ReadLineSlow) by tests/scan/byte_search_test.cpp, as are Step and Classifier::Plain.
  //
  // A whole block after a clean one in which no CR comes right after an LF that comes
  // right after a CR (no empty line after CR LF, no LF CR LF), there is no Ctrl-Z, and
  // each NUL stands between an ordinary byte and a CR: then a CR ends its line exactly
  // when the byte before it is not an LF. Lone CRs, a NUL before each line end and LF
  // CR pairs inside lines are all of this kind. `next_cr` tells whether the byte after
  // the block is a CR. False, and nothing changed, for any other block.
  bool Simple(const BlockBits& bits, std::uint64_t next_cr, std::uint64_t& ends) {
    const std::uint64_t cr = bits.cr;
    const std::uint64_t lf = bits.lf;
    const std::uint64_t nul = bits.nul;
    const std::uint64_t after_lf = (lf << 1) | last_lf;
    const std::uint64_t two_after_cr = (cr << 2) | (last_cr << 1) | before_last_cr;
    const std::uint64_t ordinary = ~(cr | lf | nul);
    const std::uint64_t after_ordinary = (ordinary << 1) | last_ordinary;
    const std::uint64_t before_cr = (cr >> 1) | (next_cr << 63);
    if ((bits.ctrl_z | (cr & after_lf & two_after_cr) | (nul & ~(after_ordinary & before_cr))) !=
        0) {
      return false;
    }
    ends = cr & ~after_lf;
    last_cr = cr >> 63;
    before_last_cr = (cr >> 62) & 1;
    last_lf = lf >> 63;
    in_line_end = (ends >> 63) | (last_lf & (ends >> 62));  // an LF right after an end goes with it
    last_ordinary = ordinary >> 63;
    return true;
  }

  // The full bit form of the line-end rules, which takes any block: held to ReadLine's
  // reading (ReadLineSlow) by tests/scan/byte_search_test.cpp.
  //
  // The CRs of the block that end lines, in order, up to the first Ctrl-Z; `stop` is set
  // when there is one. `dirty` gets the CRs that end lines holding NULs between ordinary
  // bytes, which a search of the raw bytes would not see as the line holds them.
  //
  // A CR ends its line unless the last byte the line kept is an LF; an LF right after a
  // CR that ends a line is part of that line end; NULs are dropped. So CR and LF bytes
  // form groups: an LF joins the CR right before it, a CR joins the LF before it (NULs
  // between them apart). A group that starts with a CR is all line ends (CR, LF, CR,
  // LF: each CR ends a line, each LF goes with it); one that starts with an LF is all
  // text (LF, CR: the pair stays in the line). Additions carry a bit along each group.
  std::uint64_t Step(const BlockBits& bits, std::uint64_t valid, bool& stop, std::uint64_t& dirty) {
    const std::uint64_t cr = bits.cr & valid;
    const std::uint64_t lf = bits.lf & valid;
    const std::uint64_t nul = bits.nul & valid;
    const std::uint64_t ctrl_z = bits.ctrl_z & valid;

    const std::uint64_t after_lf = (lf << 1) | last_lf;
    const std::uint64_t lf_nul_runs = nul & ~(nul + (nul & (after_lf | lf_nuls)));
    const std::uint64_t after_lf_nuls = ((lf_nul_runs << 1) | lf_nuls) & ~nul;
    const std::uint64_t joins = (cr & (after_lf | after_lf_nuls)) | (lf & ((cr << 1) | last_cr));
    const std::uint64_t joined = joins | lf_nul_runs;  // each bit joins the bit before
    const std::uint64_t cr_starts = cr & ~joins;
    const std::uint64_t first_joined = ((cr_starts << 1) | in_line_end) & joined;
    const std::uint64_t line_end = cr_starts | (joined & ~(joined + first_joined));
    std::uint64_t ends = line_end & cr;

    if (ctrl_z != 0) {
      ends &= (ctrl_z & (0 - ctrl_z)) - 1;  // the ends before it
      stop = true;
    }
    // The ordinary bytes right after NULs that follow an ordinary byte.
    const std::uint64_t ordinary = ~(cr | lf | nul | ctrl_z) & valid;
    const std::uint64_t text_nul_runs =
        nul & ~(nul + (nul & ((ordinary << 1) | last_ordinary | text_nuls)));
    const std::uint64_t text_after_nuls = ((text_nul_runs << 1) | text_nuls) & ordinary;
    dirty = 0;
    text_nuls_seen = text_after_nuls != 0;
    if ((text_after_nuls | dirty_line) != 0) {
      // A line end is dirty when such a byte stands between it and the end before, or
      // the line came dirty into the block.
      dirty = LineEndsAfter(ends, text_after_nuls, dirty_line);
    }

    last_cr = cr >> 63;
    before_last_cr = (cr >> 62) & 1;
    last_lf = lf >> 63;
    lf_nuls = lf_nul_runs >> 63;
    in_line_end = line_end >> 63;
    last_ordinary = ordinary >> 63;
    text_nuls = text_nul_runs >> 63;
    return ends;
  }
};

// The bytes around a block that BlockState::Simple looks at, for a block at p.
inline bool SimpleBlock(const char* p, BlockBits& bits) {
  const std::uint64_t before_cr = p[-1] == '\r' ? 1 : 0;
  const std::uint64_t before_lf = p[-1] == '\n' ? 1 : 0;
  const char b = p[-1];
  const std::uint64_t before_ordinary = b != '\r' && b != '\n' && b != '\0' && b != kCtrlZ ? 1 : 0;
  BlockState state;
  state.last_cr = before_cr;
  state.before_last_cr = p[-2] == '\r' ? 1 : 0;
  state.last_lf = before_lf;
  state.last_ordinary = before_ordinary;
  std::uint64_t ends;
  if (!state.Simple(bits, p[64] == '\r' ? 1 : 0, ends)) return false;
  bits.cr = ends;
  return true;
}

// Whether a step would rather look at a probe's near bytes one found byte at a time.
template <class Step>
constexpr bool FewBytesAtATime() {
  if constexpr (requires { Step::kFewBytesAtATime; }) {
    return Step::kFewBytesAtATime;
  } else {
    return false;
  }
}

// What MapLinesWith makes of each block, from the mask step: Full fills every field;
// Plain also says whether every LF of the block comes right after a CR (the byte before
// it counts) and none is a NUL or a Ctrl-Z. kPairs: whether pairs are looked for at all.
template <class Step, bool WithPairs>
struct Classifier {
  static constexpr bool kPairs = WithPairs;
  static constexpr bool kPopcount = Step::kPopcount;
  static std::uint64_t PrefixParity(std::uint64_t x) { return kernels::PrefixParity<Step>(x); }
  explicit Classifier(const Probes& wanted) : marks(wanted.marks), bytes(Step::Want(AllBytes())) {}

  // The line bytes and each probe's byte. The bytes near a probe's are looked at only
  // where the probe's byte stands.
  static constexpr bool kFew = FewBytesAtATime<Step>();
  static constexpr std::size_t kBytes = kPairs ? 6 : 5;
  static constexpr std::array<char, kBytes> AllBytes() {
    std::array<char, kBytes> all{'\r', '\n', '\0', kCtrlZ, kDoorMark.byte};
    if constexpr (kPairs) all[5] = kBpsOnPair.byte;
    return all;
  }

  // Where the probe's byte stands and every byte near it is what the probe expects: a
  // mask of each near byte from a load at its offset, which costs no more than the
  // probe's own and no branch on where in the block the byte stands.
  template <const Probe& kProbe>
  static std::uint64_t Confirmed(const char* p, std::uint64_t found) {
    if (kFew) {
      // Each found byte, for a step whose masks of 64 bytes cost more than a few looks;
      // past two of them, the masks. (Measured 2026-12-25 on x86-64, an AMD EPYC with
      // AVX-512 in a virtual machine, the portable words: up to eight looks ran 7% more
      // instructions on a log dense with '#'.)
      std::uint64_t confirmed = found;
      std::uint64_t left = found;
      for (int n = 0; left != 0 && n < 2; left &= left - 1, ++n) {
        const int at = std::countr_zero(left);
        if (p[at + kProbe.near[0].offset] != kProbe.near[0].byte ||
            p[at + kProbe.near[1].offset] != kProbe.near[1].byte) {
          confirmed &= ~(std::uint64_t{1} << at);
        }
      }
      if (left == 0) return confirmed;
    }
    std::uint64_t first[1];
    std::uint64_t second[1];
    Step::Masks(p + kProbe.near[0].offset, Step::Want(std::array<char, 1>{kProbe.near[0].byte}),
                first);
    Step::Masks(p + kProbe.near[1].offset, Step::Want(std::array<char, 1>{kProbe.near[1].byte}),
                second);
    return found & first[0] & second[0];
  }

  BlockBits Full(const char* p) const {
    std::uint64_t masks[kBytes];
    Step::Masks(p, bytes, masks);
    std::uint64_t mark_bits = 0;
    std::uint64_t pair_bits = 0;
    if (marks) mark_bits = Confirmed<kDoorMark>(p, masks[4]);
    if constexpr (kPairs) pair_bits = Confirmed<kBpsOnPair>(p, masks[5]);
    return BlockBits{masks[0], masks[1], masks[2], masks[3], mark_bits, pair_bits, masks[4]};
  }

  // The cheapest bit form of the line-end rules: held to ReadLine's reading
  // (ReadLineSlow) by tests/scan/byte_search_test.cpp.
  //
  // A plain block: no Ctrl-Z, every LF right after a CR (the byte before it counts),
  // and each NUL in text: after an ordinary byte or another such NUL. Then every CR ends
  // a line, and `dirty` gets those that end lines with NULs between ordinary bytes.
  // `nuls` is what the plain block before handed on, and is handed on; `cr_before` is
  // whether the byte before the block is a CR.
  bool Plain(const char* p, BlockBits& bits, PlainNuls& nuls, std::uint64_t cr_before,
             std::uint64_t& dirty) const {
    bits = Full(p);
    const std::uint64_t stray_lf = bits.lf & ~((bits.cr << 1) | cr_before);
    dirty = 0;
    if ((bits.nul | nuls.text_nuls | nuls.dirty_line) == 0) return (bits.ctrl_z | stray_lf) == 0;
    const char b = p[-1];
    const std::uint64_t ordinary = ~(bits.cr | bits.lf | bits.nul);
    const std::uint64_t before_ordinary = b != '\r' && b != '\n' && b != '\0' && b != kCtrlZ;
    const std::uint64_t in_text = ((ordinary | bits.nul) << 1) | before_ordinary | nuls.text_nuls;
    if ((bits.ctrl_z | stray_lf | (bits.nul & ~in_text)) != 0) return false;
    // As Step tells them: by the ordinary bytes right after such NULs.
    const std::uint64_t text_after_nuls = ((bits.nul << 1) | nuls.text_nuls) & ordinary;
    dirty = LineEndsAfter(bits.cr, text_after_nuls, nuls.dirty_line);
    nuls.text_nuls = bits.nul >> 63;
    return true;
  }

  bool marks;
  typename Step::template Wanted<kBytes> bytes;
};

// Drops what a map word list holds past word `last` and past `kept` in it.
void TrimWords(MapWord* words, std::size_t& count, std::size_t last, std::uint64_t kept) {
  while (count > 0 && words[count - 1].word > last) --count;
  if (count > 0 && words[count - 1].word == last) {
    words[count - 1].bits &= kept;
    if (words[count - 1].bits == 0) --count;
  }
}

template <class Classifier>
void MapLinesWith(const char* p, std::size_t size, const Probes& probes, std::size_t line_limit,
                  LineMap& map) {
  assert(size <= map.capacity);
  const Classifier classify(probes);
  BlockState state;
  map.size = 0;
  map.lines = 0;
  map.mark_words = 0;
  map.pair_words = 0;
  map.dirty_words = 0;
  map.stopped = false;
  // Blocks in a row without a line end. A line that ends within this many more than
  // its start block has at most 64 * (gap + 1) + 62 bytes, NULs and all.
  const std::size_t longest_gap = line_limit > 126 ? (line_limit - 126) / 64 : 0;
  std::size_t gap = 0;
  // Without a count instruction the lines are counted once, at the end, eight words at
  // a time; the pairs need each block's.
  constexpr bool kCountEachBlock = Classifier::kPopcount || Classifier::kPairs;
  std::size_t lines = 0;  // so far, where each block's are counted
  std::size_t last_word = SIZE_MAX;  // the last word with a line end
  std::uint64_t* const all_ends = map.ends;
  std::uint64_t* const all_dirty = map.dirty;
  std::uint64_t* const all_mark_bytes = map.mark_bytes;
  MapWord* const marks = map.marks;
  MapWord* const pairs = map.pairs;
  std::size_t mark_words = 0;
  std::size_t pair_words = 0;
  std::size_t dirty_words = 0;
  const std::size_t blocks = (size + 63) / 64;
  const std::size_t whole_blocks = size / 64;
  // The signs of line ends gone wrong, from a block's LFs (those it read, before a
  // Ctrl-Z) and its line ends: an LF right after a CR that ends a line goes with it.
  std::uint64_t text_lfs = 0;
  std::uint64_t twice_ends = 0;
  std::uint64_t ends_before = p[-1] == '\r' ? std::uint64_t{1} << 63 : 0;  // the last block's
  auto note = [&](std::uint64_t ends, std::uint64_t lf) {
    if constexpr (Classifier::kPairs) {
      const std::uint64_t after_end = (ends << 1) | (ends_before >> 63);
      text_lfs |= lf & ~after_end;
      twice_ends |= lf & after_end & ((ends << 2) | (ends_before >> 62));
      ends_before = ends;
    }
  };
  auto keep = [&](std::size_t w, const BlockBits& bits, std::uint64_t ends, std::uint64_t dirty) {
    all_ends[w] = ends;
    all_dirty[w] = dirty;
    all_mark_bytes[w] = bits.mark_byte;
    dirty_words += dirty != 0 ? 1 : 0;
    // Written whatever the bits, kept when there are some: no branch on them.
    std::uint64_t odd_lines = 0;
    if constexpr (Classifier::kPairs) {
      odd_lines = Classifier::PrefixParity(ends) ^ (0 - std::uint64_t{lines & 1});
    }
    marks[mark_words] = MapWord{static_cast<std::uint32_t>(w), bits.mark, odd_lines};
    mark_words += bits.mark != 0 ? 1 : 0;
    if constexpr (Classifier::kPairs) {
      pairs[pair_words] = MapWord{static_cast<std::uint32_t>(w), bits.pair, odd_lines};
      pair_words += bits.pair != 0 ? 1 : 0;
    }
    if constexpr (kCountEachBlock) lines += static_cast<std::size_t>(Count<Classifier>(ends));
    last_word = ends != 0 ? w : last_word;
    gap = ends != 0 ? 0 : gap + 1;
    return gap > longest_gap;  // the line under way may be too long: it is read one at a time
  };
  std::size_t w = 0;
  bool stop = false;
  // After a block with NULs between ordinary bytes the next few most likely have them as
  // well: straight to the full rules, which take any block, for this many more. Measured
  // 2026-12-30 on x86-64, an AMD EPYC (family 26 model 2) with AVX-512 in a virtual
  // machine, cachegrind on 16 MiB logs: without it the portable words run 2 to 3% more
  // instructions (plain, nul, nulletter, hashnul) and the vector steps 2% fewer; any
  // count from 2 to 16 runs the same. In-memory times moved within the machine's noise.
  constexpr int kFullAfterTextNuls = 8;
  int full_left = 0;
  // A block's bits as Full gives them, once made: a block that is not plain is taken by
  // the next tier from the same bits.
  std::size_t known = SIZE_MAX;
  BlockBits known_bits{};
  auto bits_of = [&](std::size_t at) {
    return known == at ? known_bits : classify.Full(p + 64 * at);
  };
  while (w < blocks && !stop) {
    if (state.Clean() && full_left == 0) {
      // The usual blocks, plain or simple, in loops of their own.
      BlockBits bits;
      {  // plain
        // The CRs of the last block taken; at first the byte before, as bit 63.
        std::uint64_t cr = (p + 64 * w)[-1] == '\r' ? std::uint64_t{1} << 63 : 0;
        const std::size_t start = w;
        PlainNuls nuls;
        std::uint64_t dirty;
        while (w < whole_blocks && !stop && classify.Plain(p + 64 * w, bits, nuls, cr >> 63, dirty)) {
          cr = bits.cr;
          if constexpr (Classifier::kPairs) {
            // Every CR of a plain block ends a line and every LF comes right after one.
            twice_ends |= bits.lf & ((cr << 2) | (ends_before >> 62));
            ends_before = cr;
          }
          stop = keep(w, bits, cr, dirty);
          ++w;
        }
        if (w < whole_blocks && !stop) {
          known = w;
          known_bits = bits;
        }
        if (w != start) state.AfterPlain(cr, p[64 * w - 1], nuls);
        if (w == blocks || stop) break;
      }
      bool clean = state.Clean();  // else NULs in text carried over: the full rules
      const std::size_t start = w;
      std::uint64_t ends = 0;
      // A few at a time: plain blocks, cheaper to check, may come back. (Thirty-two:
      // measured 2027-01-04 on x86-64, an AMD EPYC (family 25 model 1) with AVX2 in a
      // virtual machine, cachegrind on 16 MiB logs: an LF CR pair in every line 57.6 M
      // instructions with 8, 54.5 M with 32, 54.0 M with no limit, 70.7 M with 2 (the
      // portable words 107.7 M with 8, 104.5 M with 32); a plain log after one such line
      // 36.90 M with 8 and 32, 37.02 M with no limit; the other shapes within 0.1%.)
      auto simple = [&] {
        bits = bits_of(w);
        known = w;
        known_bits = bits;
        return SimpleBlock(p + 64 * w, bits);
      };
      while (clean && w < whole_blocks && w - start < 32 && !stop && simple()) {
        ends = bits.cr;
        note(ends, bits.lf);
        stop = keep(w, bits, ends, 0);
        ++w;
        const char last = p[64 * w - 1];
        // Simple blocks follow one another while each ends clean.
        clean =
            (last != '\r' && last != '\n') || ((ends >> 63) | ((last == '\n') & (ends >> 62))) != 0;
      }
      if (w != start) {
        state.AfterSimple(ends, p[64 * w - 1], p[64 * w - 2]);
        continue;
      }
      if (w == blocks || stop) break;
    }
    const std::size_t left = size - 64 * w;
    const BlockBits bits = bits_of(w);
    std::uint64_t dirty;
    std::uint64_t valid = left >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << left) - 1;
    const std::uint64_t ends = state.Step(bits, valid, stop, dirty);
    if (const std::uint64_t ctrl_z = bits.ctrl_z & valid; ctrl_z != 0) {
      valid &= (ctrl_z & (0 - ctrl_z)) - 1;  // the bytes before it
    }
    note(ends, bits.lf & valid);
    stop = keep(w, bits, ends, dirty) || stop;
    full_left = state.text_nuls_seen ? kFullAfterTextNuls : full_left - (full_left > 0 ? 1 : 0);
    ++w;
  }
  map.stopped = stop;
  map.line_feeds = text_lfs != 0;
  map.cr_cr_lf = twice_ends != 0;
  if (last_word == SIZE_MAX) return;
  std::size_t last_end =
      64 * last_word + 63 - static_cast<std::size_t>(std::countl_zero(map.ends[last_word]));
  if (last_end + 1 == size) {
    // An LF may yet come for this CR: its line waits for more data.
    map.ends[last_word] &= ~(std::uint64_t{1} << (last_end % 64));
    map.dirty[last_word] &= ~(std::uint64_t{1} << (last_end % 64));
    --lines;
    last_end = SIZE_MAX;
    for (std::size_t i = last_word + 1; i-- > 0;) {
      if (map.ends[i] != 0) {
        last_end = 64 * i + 63 - static_cast<std::size_t>(std::countl_zero(map.ends[i]));
        break;
      }
    }
    if (last_end == SIZE_MAX) return;
  }
  map.mark_words = mark_words;
  map.pair_words = pair_words;
  map.dirty_words = dirty_words;
  const std::size_t run = last_end + 1 + (p[last_end + 1] == '\n' ? 1 : 0);
  const std::size_t last = (run - 1) / 64;
  const std::uint64_t kept =
      run % 64 == 0 ? ~std::uint64_t{0} : (std::uint64_t{1} << (run % 64)) - 1;
  map.ends[last] &= kept;
  map.dirty[last] &= kept;
  TrimWords(map.marks, map.mark_words, last, kept);
  TrimWords(map.pairs, map.pair_words, last, kept);
  map.size = run;
  map.lines = kCountEachBlock ? lines : CountBitsIn(map.ends, last + 1);
}

template <class Step>
std::size_t LastPair(const char* p, std::size_t from, std::size_t before) {
  const auto wanted = Step::Want(std::array<char, 1>{kBpsOnPair.byte});
  for (std::size_t block = (before + 63) / 64; block-- > from / 64;) {
    const char* at = p + 64 * block;
    std::uint64_t found[1];
    Step::Masks(at, wanted, found);
    std::uint64_t pairs = Classifier<Step, true>::template Confirmed<kBpsOnPair>(at, found[0]);
    if (64 * block + 64 > before) pairs &= (std::uint64_t{1} << (before - 64 * block)) - 1;
    if (64 * block < from) pairs &= ~std::uint64_t{0} << (from - 64 * block);
    if (pairs != 0) return 64 * block + 63 - static_cast<std::size_t>(std::countl_zero(pairs));
  }
  return SIZE_MAX;
}

template <class Step>
void MapLines(const char* p, std::size_t size, const Probes& probes, std::size_t line_limit,
              LineMap& map) {
  if (probes.pairs) {
    MapLinesWith<Classifier<Step, true>>(p, size, probes, line_limit, map);
  } else {
    MapLinesWith<Classifier<Step, false>>(p, size, probes, line_limit, map);
  }
}

}  // namespace
}  // namespace brelvik::kernels
