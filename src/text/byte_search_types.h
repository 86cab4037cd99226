#pragma once
// What the byte-search kernels give back; shared by every form of them.
#include <cstddef>
#include <cstdint>

namespace brelvik {

inline constexpr char kCtrlZ = 0x1A;

// The bytes the line-end rules treat specially.
inline bool IsLineByte(char c) { return c == '\r' || c == '\n' || c == '\0' || c == kCtrlZ; }

namespace kernels {

// The first line byte at or after the start (or the end), and the first `mark` byte
// before it (or null).
struct LineScan {
  const char* line_byte;
  const char* first_mark;
};

// How far a run of plain CR LF lines goes, checked in 16-byte blocks: every LF straight
// after a CR, every CR straight before an LF, no NUL and no Ctrl-Z.
struct PlainBlocks {
  const char* checked_end;  // the end of the last block that passed
  std::uint64_t crs;        // CR bytes in the blocks that passed
  bool last_is_cr;          // the last byte that passed is a CR, its LF not yet seen
  bool stopped;             // a block failed, or went on too long without a CR
};

}  // namespace kernels
}  // namespace brelvik
