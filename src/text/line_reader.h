#pragma once
// Text files read line by line under the board's own line-end rules (ReadLineSlow in
// line_reader.cpp tells them).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "text/failure.h"
#include "text/interrupt.h"
#include "text/text.h"

namespace brelvik {

class ReadAheadRing;

inline constexpr char kCtrlZ = 0x1A;

// The bytes the line-end rules treat specially.
inline bool IsLineByte(char c) { return c == '\r' || c == '\n' || c == '\0' || c == kCtrlZ; }

// The first CR, LF, NUL or Ctrl-Z in [p, end), or end: eight bytes at a time in a word.
const char* FindLineByte(const char* p, const char* end);

// Where the bytes come from: a host file, or memory for tests and benchmarks.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Up to `size` bytes into `into`; 0 at the end. Throws Failure or Interrupted.
  virtual std::size_t Read(char* into, std::size_t size) = 0;
  // The Reads to come, in the order of these calls, will be Read(into, size), and
  // nothing touches those bytes until then: a source may fill them meanwhile, while the
  // bytes before are worked on. By default it waits for each Read.
  virtual void ReadAhead(char* into, std::size_t size) {
    static_cast<void>(into);
    static_cast<void>(size);
  }
};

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

  // The next line; valid until the next read. Throws Failure on a read past the end or
  // a line longer than the line limit.
  std::string_view ReadLine() {
    // Most lines end in CR LF inside the buffer and hold no other line byte.
    if (!InterruptRequested() && !pending_cr_ && !ended_ && pos_ < end_) {
      const char* hit = FindLineByte(pos_, end_);
      const auto length = static_cast<std::size_t>(hit - pos_);
      if (hit < end_ && *hit == '\r' && length <= kLineLimit) return TakeLine(length);
    }
    return ReadLineSlow();
  }

  // For a reader of whole lines in bulk: the bytes read and not yet taken, from the start
  // of the next line; valid until the next read. Empty when the reader has ended or has
  // handed out every byte it holds (AtEnd reads more). The kUnreadFront bytes before
  // them read as NULs and the kUnreadSlack after them may be read (they hold nothing of
  // the file's), so a search need not stop at the edges.
  std::string_view Unread();
  // Takes the first `bytes` of Unread(), which hold `lines` whole lines (the last one's
  // line end included).
  void Skip(std::size_t bytes, std::size_t lines) {
    pos_ += bytes;
    line_number_ += lines;
  }
  // Moves the unread bytes to the buffer's start and reads behind them; false when the
  // file gave nothing more.
  bool ReadMore();
  static constexpr std::size_t kUnreadFront = 16;
  static constexpr std::size_t kUnreadSlack = 128;
  // The most bytes Unread() holds.
  static constexpr std::size_t kBufferSize = 64 * 1024 + kLineLimit + 1;

  void Close();

  // How messages name the file ("door list \"brelvik2.cfg\" in /srv/bbs").
  const std::string& Description() const { return description_; }
  // The file's path on the host, for advice on converting it (empty for memory), and
  // what kind of file it is, which decides that advice.
  void SetHostPath(std::string path, LineEndFile file = LineEndFile::kSettings) {
    host_path_ = std::move(path);
    file_ = file;
  }
  const std::string& HostPath() const { return host_path_; }
  // Line `line` holds a line feed: lines were saved with Unix line ends.
  [[noreturn]] void FailLineFeed(std::size_t line) const;
  // Line `line` ends in CR CR LF: the file was converted to CR LF twice.
  [[noreturn]] void FailCrCrLf(std::size_t line) const;
  // Before the first line: a file that begins with a byte-order mark (UTF-8, UTF-16) is
  // not code page 437 text, and fails with EncodingFailure naming its encoding.
  void RefuseByteOrderMark();
  // Lines read so far.
  std::size_t LineNumber() const { return line_number_; }
  // The line just read holds a line feed and no CR ended it (the data or a Ctrl-Z did):
  // if the reader is at its end, the bytes after the file's last line end hold an LF.
  bool UnendedLineFeed() const { return unended_lf_line_ != 0 && unended_lf_line_ == line_number_; }
  // Right after ReadLine: whether the CR that ended the line is followed by CR LF, as in
  // a file converted to CR LF twice. May read ahead; the next line is not changed.
  bool LineEndsInCrCrLf();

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
  bool EnsureBytes(std::size_t count);
  bool Refill(char*& line_start, char*& line_end);
  [[noreturn]] void FailTooLong(std::string_view gathered) const;

  std::unique_ptr<ReadAheadRing> ring_;  // the source, and the buffers it reads into
  std::string description_;
  std::string host_path_;
  LineEndFile file_ = LineEndFile::kSettings;
  char* buffer_ = nullptr;  // the ring's buffer the reader works in
  char* pos_ = nullptr;
  char* end_ = nullptr;
  bool ended_ = false;
  bool pending_cr_ = false;  // a line ended in CR; an LF right after it belongs to it
  std::size_t line_number_ = 0;
  std::size_t unended_lf_line_ = 0;  // the line that UnendedLineFeed() tells of
};

}  // namespace brelvik
