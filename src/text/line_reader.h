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

class LineReader {
 public:
  // `description` names the file in messages: its role and its name.
  LineReader(std::unique_ptr<ByteSource> source, std::string description);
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
    // Most lines end in CR LF inside the buffer and hold no other line byte.
    if (!InterruptRequested() && !pending_cr_ && !ended_ && pos_ < end_) {
      const kernels::LineScan scan = ScanLine(pos_, end_, mark_);
      const auto length = static_cast<std::size_t>(scan.line_byte - pos_);
      if (scan.line_byte < end_ && *scan.line_byte == '\r' && length <= kLineLimit) {
        mark_offset_ = scan.first_mark != nullptr ? static_cast<std::size_t>(scan.first_mark - pos_)
                                                  : std::string_view::npos;
        return TakeLine(length);
      }
    }
    return ReadLineSlow();
  }

  // Whole lines at the read position, as many as the buffer holds, that each end in
  // CR LF and hold no other byte the line-end rules treat specially: each is exactly
  // the bytes before its CR. Empty when the next line is not such a line (or Ctrl-C
  // has come): ReadLine then takes it by the full rules.
  std::string_view ReadPlainLines();

  void Close();

  // Notes where `byte` first stands in each line read from now on (MarkOffset), at no
  // extra pass over the line. A line byte cannot be watched.
  void WatchFor(char byte) { mark_ = byte; }
  // Offset of the watched byte in the last line read, or npos.
  std::size_t MarkOffset() const { return mark_offset_; }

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
  std::unique_ptr<char[]> buffer_;
  char* pos_ = nullptr;
  char* end_ = nullptr;
  bool ended_ = false;
  bool pending_cr_ = false;  // a line ended in CR; an LF right after it belongs to it
  std::size_t line_number_ = 0;
  char mark_ = '\0';  // NUL never stays in a line, so nothing is watched
  std::size_t mark_offset_ = std::string_view::npos;
};

}  // namespace brelvik
