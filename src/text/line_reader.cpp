#include "text/line_reader.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cerrno>
#include <cstring>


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
  for (int attempt = 0; attempt < 2; ++attempt) {
    char* const start = pos_;
    char* good = pos_;  // the end of the last plain line found
    std::size_t lines = 0;
    bool stopped = false;
    const char* p = pos_;
#if defined(__SSE2__)
    // Sixteen bytes at a time: no NUL or Ctrl-Z, every LF straight after a CR and every
    // CR straight before an LF (that of the block's last byte is checked with the next).
    // No branch depends on where the lines end.
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i nul = _mm_setzero_si128();
    const __m128i ctrl_z = _mm_set1_epi8(kCtrlZ);
    // Blocks in a row without a CR; a line that may be too long is left to ReadLine.
    constexpr unsigned kLongestGap = (kLineLimit - 32) / 16;
    unsigned gap = 0;
    unsigned carry = 0;
    __m128i cr_counts = _mm_setzero_si128();  // CRs per byte lane, up to 255 blocks
    std::uint64_t crs_seen = 0;
    unsigned lane_blocks = 0;
    auto flush = [&] {
      __m128i sums = _mm_sad_epu8(cr_counts, nul);
      crs_seen += static_cast<std::uint64_t>(_mm_cvtsi128_si32(sums)) +
                  static_cast<std::uint64_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
      cr_counts = nul;
      lane_blocks = 0;
    };
    for (; end_ - p >= 16; p += 16) {
      __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      __m128i is_cr = _mm_cmpeq_epi8(block, cr);
      auto crs = static_cast<unsigned>(_mm_movemask_epi8(is_cr));
      auto lfs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, lf)));
      auto bad = static_cast<unsigned>(_mm_movemask_epi8(
          _mm_or_si128(_mm_cmpeq_epi8(block, nul), _mm_cmpeq_epi8(block, ctrl_z))));
      gap = (gap + 1) * static_cast<unsigned>(crs == 0);
      const unsigned wrong = bad | (lfs ^ (((crs << 1) | carry) & 0xFFFF));
      if ((wrong | static_cast<unsigned>(gap > kLongestGap)) != 0) {
        stopped = true;
        break;
      }
      carry = crs >> 15;
      cr_counts = _mm_sub_epi8(cr_counts, is_cr);
      if (++lane_blocks == 255) flush();
    }
    flush();
    // Every LF before p ends a plain line; a CR on the last byte before p is unchecked.
    char* checked = pos_ + (p - pos_);
    while (checked > start && checked[-1] != '\n') --checked;
    if (checked > start) {
      good = checked;
      lines = static_cast<std::size_t>(crs_seen) - carry;
    }
#endif
    if (good != start || stopped || end_ - p >= 16) {
      pos_ = good;
      line_number_ += lines;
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
