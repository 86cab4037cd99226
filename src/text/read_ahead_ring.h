#pragma once
// The buffers a LineReader reads into, and the reads its source is asked for ahead of
// it. Read a line at a time, the reader has only the first buffer and reads wait for
// the source. Read in bulk, the source fills the other buffers of the ring meanwhile,
// each behind room for the line that runs over into it, and one at a time they become
// the reader's buffer: those after its place in the ring, the oldest first.
#include <cstddef>
#include <memory>

#include "text/line_reader.h"

namespace brelvik {

class ReadAheadRing {
 public:
  // Each buffer: kFront bytes before it, kBufferSize in it and kSlack after it.
  static constexpr std::size_t kFront = LineReader::kUnreadFront;
  static constexpr std::size_t kBufferSize = LineReader::kBufferSize;
  static constexpr std::size_t kSlack = LineReader::kUnreadSlack;
  // What one read asks for: room for the longest line stays before it.
  static constexpr std::size_t kReadSize = 64 * 1024;
  static_assert(kBufferSize >= kReadSize + kLineLimit + 1);

  explicit ReadAheadRing(std::unique_ptr<ByteSource> source);
  ReadAheadRing(const ReadAheadRing&) = delete;
  ReadAheadRing& operator=(const ReadAheadRing&) = delete;
  // The source first: it may still be filling the ring.
  ~ReadAheadRing() { Close(); }

  // The buffer the reader works in now.
  char* Buffer() const { return buffer_; }
  bool HasSource() const { return source_ != nullptr; }
  void Close() {
    source_.reset();
    ahead_ = 0;
  }

  // Up to `size` bytes into `into`: what was read ahead first, in order, then the
  // source's. 0 at the end (a read ahead that gave nothing gives nothing here too: the
  // end, as the file had it then).
  std::size_t Read(char* into, std::size_t size);
  // Read for a reader in bulk: once what was read ahead is used up, the ring is asked for
  // again. A read that gives nothing ends the reads ahead.
  std::size_t ReadInBulk(char* into, std::size_t size);

  // The next buffer of the ring as the reader's, its read ahead done, with the `kept`
  // unread bytes at `unread` moved before what it read; the one it was is asked for
  // again. False, and nothing changed, when no read is ahead or `kept` leaves no room.
  struct Next {
    char* unread;  // where the kept bytes now start
    char* end;     // the end of what was read
  };
  bool TakeNext(const char* unread, std::size_t kept, Next& next);

 private:
  char* AheadArea(int buffer) const;
  void StartAhead();

  static constexpr int kRing = 4;
  std::unique_ptr<ByteSource> source_;
  std::unique_ptr<char[]> ring_[kRing];
  char* buffer_ = nullptr;
  int current_ = 0;       // the buffer's place
  int ahead_ = 0;         // how many are asked for
  bool ahead_on_ = true;  // false once the source gave nothing
  // What the line-at-a-time reads (which read into the buffer) found read ahead: the
  // bytes of the buffers after the buffer's place, with none asked for meanwhile.
  struct Queued {
    const char* begin;
    const char* end;
  };
  Queued queued_[kRing - 1] = {};
  int queued_count_ = 0;
  int queued_at_ = 0;
};

}  // namespace brelvik
