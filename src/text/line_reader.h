#pragma once
// Text files read line by line under the board's own line-end rules: a CR (or CR LF)
// ends a line, a lone LF does not, NUL bytes vanish and Ctrl-Z ends the file.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "text/byte_search.h"
#include "text/interrupt.h"
#include "text/text.h"

namespace brelvik {

// Where the bytes come from: a host file, or memory for tests and benchmarks.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Up to `size` bytes into `into`; 0 at the end. Throws Failure or Interrupted.
  virtual std::size_t Read(char* into, std::size_t size) = 0;
};

// Bytes from memory, handed out at most `chunk` at a time (tests and benchmarks).
std::unique_ptr<ByteSource> MemorySource(std::string bytes, std::size_t chunk = SIZE_MAX);
// The same over bytes the caller keeps alive (benchmarks: no copy per run).
std::unique_ptr<ByteSource> MemoryViewSource(std::string_view bytes);

// Whole lines as they stand in the reader's buffer, each with its line end (a CR, or CR
// LF), that a run hands out at once (LineReader::ReadLineRun); valid until the next read.
// A line of a run holds no Ctrl-Z, and NUL bytes only just before its CR: its text is
// its bytes before the CR without those. Where its watched bytes stand comes with it,
// per 64 bytes from its start (a window): bit i of a window's mask is byte 64 * w + i.
// Up to kRunSlack bytes after the run, and the line-end mask of the window after its
// last, may be read: they are there, though they mean nothing.
inline constexpr std::size_t kRunSlack = 16;

struct LineRun {
  std::string_view bytes;
  std::size_t first_line = 0;              // the number of its first line
  const WindowInfo* windows = nullptr;     // its windows, and one more (see above)
  std::size_t window_count = 0;
  std::span<const std::uint32_t> marked;   // the windows with a watched byte

  bool empty() const { return bytes.empty(); }

  // The line (from 0, in the run) that the byte at `offset` belongs to.
  std::size_t LineOf(std::size_t offset) const {
    const std::uint64_t before = (std::uint64_t{1} << (offset % 64)) - 1;
    const WindowInfo& window = windows[offset / 64];
    return window.lines_before + static_cast<std::size_t>(CountBits(window.line_ends & before));
  }

  // The offset of the CR that ends the line of the byte at `offset`. Most lines end in
  // the same window or the next: no branch decides which.
  std::size_t LineEndFrom(std::size_t offset) const {
    std::size_t w = offset / 64;
    const std::uint64_t here = windows[w].line_ends & (~std::uint64_t{0} << (offset % 64));
    const std::uint64_t next = windows[w + 1].line_ends;
    if ((here | next) != 0) {
      const std::size_t at_here = w * 64 + static_cast<std::size_t>(std::countr_zero(here));
      const std::size_t at_next = (w + 1) * 64 + static_cast<std::size_t>(std::countr_zero(next));
      return here != 0 ? at_here : at_next;
    }
    std::uint64_t ends = 0;
    for (w += 2; ends == 0; ++w) ends = windows[w].line_ends;
    return (w - 1) * 64 + static_cast<std::size_t>(std::countr_zero(ends));
  }

  // Calls found(offset) for every watched byte, in order.
  template <typename Found>
  void ForEachMark(Found&& found) const {
    for (const std::uint32_t w : marked) {
      for (std::uint64_t bits = windows[w].marks; bits != 0; bits &= bits - 1) {
        found(std::size_t{w} * 64 + static_cast<std::size_t>(std::countr_zero(bits)));
      }
    }
  }

  // Calls found(offset) for the candidate bytes from the first on, until it returns true.
  template <typename Found>
  void FindCandidate(Found&& found) const {
    for (std::size_t w = 0; w < window_count; ++w) {
      for (std::uint64_t bits = windows[w].candidates; bits != 0; bits &= bits - 1) {
        if (found(w * 64 + static_cast<std::size_t>(std::countr_zero(bits)))) return;
      }
    }
  }

  // The same from the last backwards.
  template <typename Found>
  void FindCandidateBackwards(Found&& found) const {
    for (std::size_t w = window_count; w-- > 0;) {
      for (std::uint64_t bits = windows[w].candidates; bits != 0;) {
        const int top = 63 - std::countl_zero(bits);
        if (found(w * 64 + static_cast<std::size_t>(top))) return;
        bits &= ~(std::uint64_t{1} << top);
      }
    }
  }
};

class LineReader {
 public:
  // `description` names the file in messages: its role and its name. Tests and
  // benchmarks may hand the kernels to use (RunnableKernels).
  LineReader(std::unique_ptr<ByteSource> source, std::string description,
             const ByteKernels& kernels = BestKernels());
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;
  ~LineReader();

  bool AtEnd() {
    if (!ended_ && !pending_cr_ && pos_ < end_ && *pos_ != kCtrlZ) return false;
    return AtEndSlow();
  }

  // The next line; valid until the next call. Throws Failure on a read past the end
  // or a line longer than the line limit.
  std::string_view ReadLine() {
    // Most lines end in a CR inside the buffer and hold no other line byte.
    if (!InterruptRequested() && !pending_cr_ && !ended_ && pos_ < end_) {
      const char* mark = nullptr;
      const char* hit = kernels_->find_line_byte(pos_, end_, mark_, mark);
      if (hit < end_ && *hit == '\r' && static_cast<std::size_t>(hit - pos_) <= kLineLimit) {
        mark_offset_ = mark ? static_cast<std::size_t>(mark - pos_) : std::string_view::npos;
        return TakeLine(static_cast<std::size_t>(hit - pos_));
      }
    }
    return ReadLineSlow();
  }

  // As many whole lines at the read position as one pass over the buffer settles (see
  // LineRun), read as ReadLine would read them. Empty when the next line is one the
  // pass leaves to ReadLine (or Ctrl-C has come, or the file has ended).
  LineRun ReadLineRun();

  void Close();

  // Notes where `byte` first stands in each line read from now on (MarkOffset), and
  // where it stands in each run (LineRun::marks), at no extra pass over the bytes. A
  // line byte cannot be watched.
  void WatchFor(char byte) { mark_ = byte; }
  // Notes where `byte` stands in each run (LineRun::candidates).
  void WatchForCandidate(char byte) { candidate_ = byte; }
  // Offset of the watched byte in the last line read, or npos.
  std::size_t MarkOffset() const { return mark_offset_; }

  // How messages name the file ("door list \"brelvik2.cfg\" in /srv/bbs").
  const std::string& Description() const { return description_; }
  // Lines returned so far.
  std::size_t LineNumber() const { return line_number_; }

 private:
  // The line of `length` bytes at pos_, ended by the CR after it.
  std::string_view TakeLine(std::size_t length) {
    std::string_view line(pos_, length);
    pos_ += length + 1;
    if (pos_ == end_) {
      pending_cr_ = true;
    } else if (*pos_ == '\n') {
      ++pos_;
    }
    ++line_number_;
    return line;
  }
  bool AtEndSlow();
  std::string_view ReadLineSlow();
  bool EnsureByte();
  bool Refill(char*& line_start, char*& line_end);
  bool Compact();
  [[noreturn]] void FailTooLong() const;

  std::unique_ptr<ByteSource> source_;
  std::string description_;
  const ByteKernels* kernels_;
  std::unique_ptr<char[]> buffer_;
  char* pos_ = nullptr;
  char* end_ = nullptr;
  bool ended_ = false;
  bool pending_cr_ = false;  // a line ended in CR; an LF right after it belongs to it
  std::size_t line_number_ = 0;
  char mark_ = '\0';  // NUL never stays in a line, so nothing is watched
  std::size_t mark_offset_ = std::string_view::npos;
  char candidate_ = '\0';
  // What a run's pass finds, made at the first run.
  std::unique_ptr<WindowInfo[]> run_windows_;
  std::unique_ptr<std::uint32_t[]> run_marked_;
};

}  // namespace brelvik
