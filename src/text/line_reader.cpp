#include "text/line_reader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "text/byte_search.h"
#include "text/failure.h"
#include "text/interrupt.h"
#include "text/text.h"

namespace brelvik {

namespace {

// Room for the longest line plus a large read behind it.
constexpr std::size_t kReadSize = 64 * 1024;
constexpr std::size_t kBufferSize = kReadSize + kLineLimit + 1;

class Memory : public ByteSource {
 public:
  Memory(std::string bytes, std::size_t chunk)
      : owned_(std::move(bytes)), bytes_(owned_), chunk_(chunk) {}
  explicit Memory(std::string_view bytes) : bytes_(bytes), chunk_(SIZE_MAX) {}
  std::size_t Read(char* into, std::size_t size) override {
    std::size_t taken = std::min({size, chunk_, bytes_.size() - at_});
    std::memcpy(into, bytes_.data() + at_, taken);
    at_ += taken;
    return taken;
  }

 private:
  std::string owned_;
  std::string_view bytes_;
  std::size_t chunk_;
  std::size_t at_ = 0;
};

}  // namespace

std::unique_ptr<ByteSource> MemorySource(std::string bytes, std::size_t chunk) {
  return std::make_unique<Memory>(std::move(bytes), chunk);
}

std::unique_ptr<ByteSource> MemoryViewSource(std::string_view bytes) {
  return std::make_unique<Memory>(bytes);
}

LineReader::LineReader(std::unique_ptr<ByteSource> source, std::string description)
    : source_(std::move(source)), description_(std::move(description)), buffer_(new char[kBufferSize]) {
  pos_ = end_ = buffer_.get();
}

LineReader::~LineReader() = default;

void LineReader::Close() { source_.reset(); }

bool LineReader::Refill(char*& line_start, char*& line_end) {
  // Move the line to the front only when little room is left behind it, so a long line
  // that comes in small pieces (a pipe) is not moved again for every piece.
  char* const buffer_end = buffer_.get() + kBufferSize;
  if (static_cast<std::size_t>(buffer_end - end_) < kReadSize / 4) {
    std::size_t kept = static_cast<std::size_t>(line_end - line_start);
    if (line_start != buffer_.get()) std::memmove(buffer_.get(), line_start, kept);
    line_start = buffer_.get();
    line_end = pos_ = end_ = buffer_.get() + kept;
  } else {
    pos_ = end_;
  }
  if (!source_) return false;
  std::size_t got = source_->Read(end_, static_cast<std::size_t>(buffer_end - end_));
  end_ += got;
  return got > 0;
}

// Moves what is left to the buffer's start and reads behind it.
bool LineReader::Compact() {
  std::size_t kept = static_cast<std::size_t>(end_ - pos_);
  if (pos_ != buffer_.get()) std::memmove(buffer_.get(), pos_, kept);
  pos_ = buffer_.get();
  end_ = pos_ + kept;
  if (!source_) return false;
  std::size_t got = source_->Read(end_, kBufferSize - kept);
  end_ += got;
  return got > 0;
}

std::string_view LineReader::ReadPlainLines() {
  if (InterruptRequested() || pending_cr_ || ended_) return {};
  // Blocks in a row without a CR; a line that may be too long is left to ReadLine.
  constexpr std::size_t kLongestGap = (kLineLimit - 32) / 16;
  for (int attempt = 0; attempt < 2; ++attempt) {
    char* const start = pos_;
    const kernels::PlainBlocks blocks = CheckPlainBlocks(pos_, end_, kLongestGap);
    // Every LF before the checked end ends a plain line; a CR on the last byte checked
    // waits for its LF.
    char* good = pos_ + (blocks.checked_end - pos_);
    while (good > start && good[-1] != '\n') --good;
    if (good != start || blocks.stopped || end_ - blocks.checked_end >= 16) {
      pos_ = good;
      if (good != start) line_number_ += blocks.crs - (blocks.last_is_cr ? 1 : 0);
      return {start, static_cast<std::size_t>(good - start)};
    }
    // Not one whole line left in the buffer: move the rest to its start and read on.
    if (!Compact()) return {};
  }
  return {};
}

bool LineReader::EnsureByte() {
  if (pos_ < end_) return true;
  char* start = pos_;
  char* stop = pos_;
  return Refill(start, stop);
}

bool LineReader::AtEndSlow() {
  if (ended_) return true;
  if (pending_cr_) {
    if (!EnsureByte()) return ended_ = true;
    if (*pos_ == '\n') ++pos_;
    pending_cr_ = false;
  }
  if (!EnsureByte() || *pos_ == kCtrlZ) return ended_ = true;
  return false;
}

void LineReader::FailTooLong() const {
  throw Failure(description_ + ": line " + std::to_string(line_number_ + 1) + " is longer than " +
                std::to_string(kLineLimit) + " bytes");
}

std::string_view LineReader::ReadLineSlow() {
  CheckInterrupt();
  if (AtEnd()) {
    throw Failure(description_ + ": read past the end of the file after line " +
                  std::to_string(line_number_));
  }
  // The line is gathered in place: [start, out) in the buffer, NUL bytes squeezed out.
  char* start = pos_;
  char* out = pos_;
  bool after_lf = false;
  for (;;) {
    if (pos_ == end_ && !Refill(start, out)) break;
    char* hit = pos_ + (FindLineByte(pos_, end_) - pos_);
    std::size_t run = static_cast<std::size_t>(hit - pos_);
    if (run > 0) {
      if (out != pos_) std::memmove(out, pos_, run);
      out += run;
      after_lf = false;
    }
    pos_ = hit;
    if (static_cast<std::size_t>(out - start) > kLineLimit) FailTooLong();
    if (hit == end_) continue;
    char c = *pos_++;
    if (c == '\r') {
      // A CR straight after an LF of this line is an ordinary byte: LF CR stays whole.
      if (!after_lf) {
        pending_cr_ = true;
        break;
      }
      *out++ = '\r';
      after_lf = false;
    } else if (c == '\n') {
      *out++ = '\n';
      after_lf = true;
    } else if (c == kCtrlZ) {
      ended_ = true;
      break;
    }
    // NUL: dropped
    if (static_cast<std::size_t>(out - start) > kLineLimit) FailTooLong();
  }
  ++line_number_;
  std::string_view line(start, static_cast<std::size_t>(out - start));
  mark_offset_ = line.find(mark_);
  return line;
}

}  // namespace brelvik
