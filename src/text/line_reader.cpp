#include "text/line_reader.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

#include "text/failure.h"
#include "text/interrupt.h"
#include "text/read_ahead_ring.h"
#include "text/text.h"
#include "text/words.h"

namespace brelvik {

namespace {

constexpr std::size_t kReadSize = ReadAheadRing::kReadSize;
constexpr std::size_t kFront = LineReader::kUnreadFront;

}  // namespace

const char* FindLineByte(const char* p, const char* end) {
  for (; end - p >= 8; p += 8) {
    // The high bit of every byte below 0x1B (the line bytes and the rare other control
    // byte), and now and then of one above a marked byte: each is tested.
    const std::uint64_t word = LoadWord(p);
    for (std::uint64_t marked = (word - 0x1B * kOnes) & ~word & kHighs; marked != 0;
         marked &= marked - 1) {
      const char* at = p + std::countr_zero(marked) / 8;
      if (IsLineByte(*at)) return at;
    }
  }
  for (; p < end; ++p) {
    if (IsLineByte(*p)) return p;
  }
  return end;
}

LineReader::LineReader(std::unique_ptr<ByteSource> source, std::string description)
    : ring_(std::make_unique<ReadAheadRing>(std::move(source))),
      description_(std::move(description)) {
  pos_ = end_ = buffer_ = ring_->Buffer();
}

LineReader::~LineReader() = default;

void LineReader::Close() { ring_->Close(); }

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
  if (!ring_->HasSource()) return false;
  std::size_t got = ring_->Read(end_, static_cast<std::size_t>(buffer_end - end_));
  end_ += got;
  return got > 0;
}

bool LineReader::ReadMore() {
  std::size_t kept = static_cast<std::size_t>(end_ - pos_);
  if (ReadAheadRing::Next next; ring_->TakeNext(pos_, kept, next)) {
    buffer_ = ring_->Buffer();
    pos_ = next.unread;
    end_ = next.end;
    return end_ > pos_ + kept;
  }
  if (pos_ != buffer_) std::memmove(buffer_, pos_, kept);
  pos_ = buffer_;
  end_ = pos_ + kept;
  if (!ring_->HasSource() || kept == kBufferSize) return false;
  std::size_t got = ring_->ReadInBulk(end_, kBufferSize - kept);
  end_ += got;
  return got > 0;
}

std::string_view LineReader::Unread() {
  if (ended_) return {};
  if (pending_cr_ && AtEndSlow()) return {};  // settles the LF that may follow a line's CR
  // The bytes before were read and a line begins after them: a search sees NULs there.
  std::memset(pos_ - kFront, 0, kFront);
  return {pos_, static_cast<std::size_t>(end_ - pos_)};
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

// Keeps the unread bytes, moved or not, and reads behind them.
bool LineReader::EnsureBytes(std::size_t count) {
  while (static_cast<std::size_t>(end_ - pos_) < count) {
    char* start = pos_;
    char* stop = end_;
    const bool got = Refill(start, stop);
    pos_ = start;
    if (!got) return false;
  }
  return true;
}

bool LineReader::LineEndsInCrCrLf() {
  if (ended_) return false;
  if (pending_cr_) {
    // The line's CR was the last byte read: an LF after it belongs to it.
    if (!EnsureByte()) return false;
    pending_cr_ = false;
    if (*pos_ == '\n') {
      ++pos_;
      return false;
    }
  } else if (pos_[-1] != '\r') {
    return false;  // an LF followed the CR, or no CR ended the line
  }
  return EnsureBytes(2) && pos_[0] == '\r' && pos_[1] == '\n';
}

void LineReader::RefuseByteOrderMark() {
  if (line_number_ != 0 || ended_) return;
  EnsureBytes(3);  // a shorter file is looked at as it is
  const auto marked = ByteOrderMarkOf({pos_, static_cast<std::size_t>(end_ - pos_)});
  if (!marked) return;
  throw EncodingFailure(description_ + ": it begins with a byte-order mark: it is " +
                            std::string(EncodingName(*marked)) + " text, not code page 437",
                        host_path_, *marked);
}

void LineReader::FailLineFeed(std::size_t line) const {
  const std::string fault = "line " + std::to_string(line) + " holds a line feed";
  throw LineEndFailure(description_ + ": " + fault + ": lines that end in LF alone must end in CR LF",
                       fault, {host_path_}, file_);
}

void LineReader::FailCrCrLf(std::size_t line) const {
  const std::string fault = "line " + std::to_string(line) + " ends in CR CR LF";
  throw LineEndFailure(description_ + ": " + fault +
                           ", as after converting it twice: lines must end in CR LF once",
                       fault, {host_path_}, file_);
}

void LineReader::FailTooLong(std::string_view gathered) const {
  // Unix line ends make the whole file one line: say so, not just that it is long.
  if (gathered.find('\n') != std::string_view::npos &&
      gathered.find('\r') == std::string_view::npos) {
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
  // The line-end rules, told here once: the reading that the bit forms of them in
  // scan/line_map.h (Plain, Simple, Step) are held to. Its own cases are in
  // tests/text/line_reader_test.cpp. A CR ends the line (and is not part of it) unless
  // the last byte the line kept is an LF: then LF CR is an ordinary pair inside the line.
  // After a CR that ends a line, an LF right behind it belongs to that line end; any
  // other byte begins the next line. A lone LF never ends a line. NUL bytes are dropped
  // wherever they stand. A Ctrl-Z ends the line and the file. The end of the data ends
  // the line.
  //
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
      // NUL: dropped. The bytes after it, up to the next CR, LF or Ctrl-Z, are gathered
      // in one pass that drops their NULs too, however many stand between them.
      while (pos_ < end_ && *pos_ == '\0') ++pos_;  // the long runs a crash leaves
      const char* const kept = out;
      for (; pos_ < end_; ++pos_) {
        const char b = *pos_;
        if (b == '\r' || b == '\n' || b == kCtrlZ) break;
        *out = b;
        out += b != '\0' ? 1 : 0;
      }
      if (out != kept) after_lf = false;
    }
    if (static_cast<std::size_t>(out - start) > kLineLimit) {
      FailTooLong({start, static_cast<std::size_t>(out - start)});
    }
  }
  ++line_number_;
  const std::string_view line(start, static_cast<std::size_t>(out - start));
  // A line that holds an LF never takes the fast path, and one that no CR ends is the
  // last unless the file grows: a check on it costs next to nothing.
  if (!pending_cr_ && line.find('\n') != std::string_view::npos) unended_lf_line_ = line_number_;
  return line;
}

}  // namespace brelvik
