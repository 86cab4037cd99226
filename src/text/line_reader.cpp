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
// The kernels read a little past the data and the byte before it (byte_search.h), and
// the scan a little around a run (LineRun): room on both sides, NULs before the buffer.
constexpr std::size_t kFront = 16;
constexpr std::size_t kSlack = 128;
constexpr std::size_t kMapWords = kBufferSize / 64 + 1;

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

LineReader::LineReader(std::unique_ptr<ByteSource> source, std::string description,
                       const ByteKernels& kernels)
    : source_(std::move(source)),
      description_(std::move(description)),
      kernels_(&kernels),
      storage_(new char[kFront + kBufferSize + kSlack]()),
      ends_(new std::uint64_t[kMapWords + 1]()),  // a word to spare: the scan looks one ahead
      marks_(new MapWord[kMapWords + 1]),
      pairs_(new MapWord[kMapWords + 1]) {
  pos_ = end_ = buffer_ = storage_.get() + kFront;
}

LineReader::~LineReader() = default;

void LineReader::Close() { source_.reset(); }

bool LineReader::Refill(char*& line_start, char*& line_end) {
  // Move the line to the front only when little room is left behind it, so a long line
  // that comes in small pieces (a pipe) is not moved again for every piece.
  char* const buffer_end = buffer_ + kBufferSize;
  if (static_cast<std::size_t>(buffer_end - end_) < kReadSize / 4) {
    std::size_t kept = static_cast<std::size_t>(line_end - line_start);
    if (line_start != buffer_) std::memmove(buffer_, line_start, kept);
    line_start = buffer_;
    line_end = pos_ = end_ = buffer_ + kept;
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
  if (pos_ != buffer_) std::memmove(buffer_, pos_, kept);
  pos_ = buffer_;
  end_ = pos_ + kept;
  if (!source_) return false;
  std::size_t got = source_->Read(end_, kBufferSize - kept);
  end_ += got;
  return got > 0;
}

LineRun LineReader::ReadLines() {
  if (InterruptRequested() || ended_) return {};
  if (pending_cr_ && AtEnd()) return {};  // settles the LF that may follow a line's CR
  for (int attempt = 0; attempt < 2; ++attempt) {
    // The kernels take the two bytes before the data for how the line before ended; a
    // refill can leave just its LF there, or nothing. NULs say only that a line begins,
    // and those bytes have been read.
    pos_[-1] = pos_[-2] = '\0';
    LineMap map{ends_.get(), marks_.get(), pairs_.get()};
    kernels_->map_lines(pos_, static_cast<std::size_t>(end_ - pos_), probes_, kLineLimit, map);
    if (map.lines > 0) {
      LineRun run{{pos_, map.size}, map.ends, map.marks, map.mark_words, map.pairs, map.pair_words,
                  line_number_ + 1, map.lines};
      pos_ += map.size;
      line_number_ += map.lines;
      return run;
    }
    if (map.stopped) return {};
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

void LineReader::FailLineFeed(std::size_t line) const {
  throw LineEndFailure(description_ + ": line " + std::to_string(line) +
                           " holds a line feed: its lines end in LF alone and must end in CR LF",
                       host_path_);
}

void LineReader::FailTooLong(std::string_view gathered) const {
  // Unix line ends make the whole file one line: say so, not just that it is long.
  if (gathered.find('\n') != std::string_view::npos && gathered.find('\r') == std::string_view::npos) {
    FailLineFeed(line_number_ + 1);
  }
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
    char* hit = pos_ + (kernels_->find_line_byte(pos_, end_) - pos_);
    std::size_t run = static_cast<std::size_t>(hit - pos_);
    if (run > 0) {
      if (out != pos_) std::memmove(out, pos_, run);
      out += run;
      after_lf = false;
    }
    pos_ = hit;
    if (static_cast<std::size_t>(out - start) > kLineLimit) {
      FailTooLong({start, static_cast<std::size_t>(out - start)});
    }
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
    } else {
      // NUL: dropped, and the long runs of them that a crash leaves are passed over fast.
      while (pos_ < end_ && *pos_ == '\0') ++pos_;
    }
    if (static_cast<std::size_t>(out - start) > kLineLimit) {
      FailTooLong({start, static_cast<std::size_t>(out - start)});
    }
  }
  ++line_number_;
  const std::string_view line(start, static_cast<std::size_t>(out - start));
  // A line that holds an LF never takes the fast path, so line 1 is always judged here.
  if (line_number_ == 1) {
    unix_line_ends_ = !pending_cr_ && line.find('\n') != std::string_view::npos &&
                      line.find('\r') == std::string_view::npos;
  }
  return line;
}

}  // namespace brelvik
