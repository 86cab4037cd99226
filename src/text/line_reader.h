#pragma once
// Text files read line by line under the board's own line-end rules: a CR (or CR LF)
// ends a line, a lone LF does not, NUL bytes vanish and Ctrl-Z ends the file.
#include <cstddef>
#include <cstdint>
#include <memory>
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

// Whole lines read in bulk, as they stand in the read buffer: their NUL bytes, the
// pairs of LF and CR inside them and their line ends included, with a bit for each
// byte (LineMap in text/byte_search.h) for where each line ends and where the watched
// bytes stand. A line begins after the CR that ends the line before, and after the LF
// right behind that CR if there is one. No line of a run holds a Ctrl-Z, or NULs
// between two of its ordinary bytes: a search of the raw bytes for a text without
// CR, LF or NUL finds exactly what a search of the lines would. The 16 bytes before a
// run and the 64 after it may be read too (a search need not stop at the run's edge).
struct LineRun {
  std::string_view bytes;
  const std::uint64_t* ends = nullptr;  // a word per 64 bytes, and one more that may be read
  const MapWord* marks = nullptr;       // the words that hold a mark
  std::size_t mark_words = 0;
  const MapWord* pairs = nullptr;       // the words that hold a pair
  std::size_t pair_words = 0;
  std::size_t first_line = 0;  // the number of its first line in the file, from 1
  std::size_t lines = 0;
};

class LineReader {
 public:
  // `description` names the file in messages: its role and its name. The kernels are
  // the processor's best; tests pass each form in turn.
  LineReader(std::unique_ptr<ByteSource> source, std::string description,
             const ByteKernels& kernels = BestKernels());
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;
  ~LineReader();

  bool AtEnd() {
    if (!ended_ && !pending_cr_ && pos_ < end_ && *pos_ != kCtrlZ) return false;
    return AtEndSlow();
  }

  // The next line; valid until the next read. Throws Failure on a read past the end or
  // a line longer than the line limit.
  std::string_view ReadLine() {
    // Most lines end in CR LF inside the buffer and hold no other line byte.
    if (!InterruptRequested() && !pending_cr_ && !ended_ && pos_ < end_) {
      const char* hit = kernels_->find_line_byte(pos_, end_);
      const auto length = static_cast<std::size_t>(hit - pos_);
      if (hit < end_ && *hit == '\r' && length <= kLineLimit) return TakeLine(length);
    }
    return ReadLineSlow();
  }

  // As many whole lines from the read position as the buffer holds and the bulk reading
  // takes (LineRun); valid until the next read. None when the next line must be read
  // with ReadLine: it holds what a run may not, it is the last before the end, or
  // Ctrl-C has come.
  LineRun ReadLines();
  // What runs note besides the line ends, from now on.
  void Watch(const Probes& probes) { probes_ = probes; }

  void Close();

  // How messages name the file ("door list \"brelvik2.cfg\" in /srv/bbs").
  const std::string& Description() const { return description_; }
  // The file's path on the host, for advice on converting it; empty for memory.
  void SetHostPath(std::string path) { host_path_ = std::move(path); }
  // Line `line` holds a line feed: the file was saved with Unix line ends.
  [[noreturn]] void FailLineFeed(std::size_t line) const;
  // Lines read so far.
  std::size_t LineNumber() const { return line_number_; }
  // Line 1 holds a line feed and no CR ended it: so far the file has Unix line ends, and
  // if it is at its end, it has nothing else.
  bool UnixLineEndsSoFar() const { return unix_line_ends_; }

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
  [[noreturn]] void FailTooLong(std::string_view gathered) const;

  std::unique_ptr<ByteSource> source_;
  std::string description_;
  std::string host_path_;
  const ByteKernels* kernels_;
  std::unique_ptr<char[]> storage_;
  char* buffer_ = nullptr;
  std::unique_ptr<std::uint64_t[]> ends_;  // a run's maps
  std::unique_ptr<MapWord[]> marks_;
  std::unique_ptr<MapWord[]> pairs_;
  char* pos_ = nullptr;
  char* end_ = nullptr;
  bool ended_ = false;
  bool pending_cr_ = false;  // a line ended in CR; an LF right after it belongs to it
  std::size_t line_number_ = 0;
  bool unix_line_ends_ = false;
  Probes probes_;
};

}  // namespace brelvik
