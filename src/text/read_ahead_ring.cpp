/*
 * Keeps up to three reads in flight beyond the buffer the reader holds, and hands their bytes on
 * in the order asked for. StartAhead issues them; then either TakeNext finishes the oldest in
 * place and makes its buffer the reader's, or Read finishes them all into a queue that later calls
 * copy from. Both find the buffers by counting from current_, so that place and ahead_ must keep
 * step with the source.
 */
#include "text/read_ahead_ring.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace brelvik {

ReadAheadRing::ReadAheadRing(std::unique_ptr<ByteSource> source) : source_(std::move(source)) {
  ring_[0].reset(new char[kFront + kBufferSize + kSlack]());
  buffer_ = ring_[0].get() + kFront;
}

char* ReadAheadRing::AheadArea(int buffer) const {
  return ring_[buffer].get() + kFront + (kBufferSize - kReadSize);
}

// Asks for every buffer of the ring but the buffer.
void ReadAheadRing::StartAhead() {
  // The rest of the ring, only for a reader in bulk.
  for (auto& buffer : ring_) {
    if (!buffer) buffer.reset(new char[kFront + kBufferSize + kSlack]());
  }
  for (; ahead_on_ && ahead_ < kRing - 1; ++ahead_) {
    source_->ReadAhead(AheadArea((current_ + 1 + ahead_) % kRing), kReadSize);
  }
}

std::size_t ReadAheadRing::Read(char* into, std::size_t size) {
  if (ahead_ > 0) {
    // Every read asked for, in order, and then their bytes a piece at a time.
    for (int i = 0; i < ahead_; ++i) {
      char* const area = AheadArea((current_ + 1 + i) % kRing);
      const std::size_t got = source_->Read(area, kReadSize);
      queued_[i] = {area, area + got};
    }
    queued_count_ = std::exchange(ahead_, 0);
    queued_at_ = 0;
  }
  if (queued_at_ < queued_count_) {
    Queued& next = queued_[queued_at_];
    const std::size_t taken = std::min(size, static_cast<std::size_t>(next.end - next.begin));
    std::memcpy(into, next.begin, taken);
    next.begin += taken;
    if (next.begin == next.end) ++queued_at_;
    return taken;
  }
  return source_->Read(into, size);
}

std::size_t ReadAheadRing::ReadInBulk(char* into, std::size_t size) {
  const std::size_t got = Read(into, size);
  if (got == 0) ahead_on_ = false;
  // Asked for again only once the queue is empty: queued bytes lie in the very buffers that new
  // reads would fill.
  if (queued_at_ == queued_count_) StartAhead();
  return got;
}

bool ReadAheadRing::TakeNext(const char* unread, std::size_t kept, Next& next) {
  if (ahead_ == 0 || kept > kBufferSize - kReadSize) return false;
  const int place = (current_ + 1) % kRing;
  char* const area = AheadArea(place);
  std::memcpy(area - kept, unread, kept);
  const std::size_t got = source_->Read(area, kReadSize);
  // Count and place move together. From place 0 with three ahead, place 1 leaves buffers 2 and 3
  // pending, and StartAhead then asks for buffer 0.
  --ahead_;
  current_ = place;
  buffer_ = ring_[place].get() + kFront;
  next = {area - kept, area + got};
  if (got == 0) ahead_on_ = false;
  StartAhead();
  return true;
}

}  // namespace brelvik
