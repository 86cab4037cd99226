/*
 * Cuts a byte stream into lines inside one fixed buffer, using a descriptor or a string as the
 * source. ReadLineSlow scans from pos_ to end_, and when the bytes run out Refill slides the
 * unfinished line to the front and reads more behind it, which is why a returned line lasts only
 * until the next call. A CR ends the line at once and sets pending_cr_; AtEndSlow later takes the
 * LF that may follow, so no line waits for a byte beyond its CR.
 */
#include "run/line_reader.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>


#include "run/failure.h"
#include "run/file_names.h"
#include "run/interrupt.h"
#include "run/text.h"

namespace brelvik {

namespace {

// Room for the longest line plus a large read behind it.
constexpr std::size_t kReadSize = 64 * 1024;
// Refill keeps at most kLineLimit bytes, so at least kReadSize + 1 are free. A read is therefore
// never asked for 0 bytes, whose result would look like the end.
constexpr std::size_t kBufferSize = kReadSize + kLineLimit + 1;

class FdSource : public ByteSource {
 public:
  FdSource(int fd, bool slow, std::string description)
      : fd_(fd), slow_(slow), description_(std::move(description)) {}
  ~FdSource() override { ::close(fd_); }

  std::size_t Read(char* into, std::size_t size) override {
    for (;;) {
      CheckInterrupt();
      if (slow_) WaitReadable();
      ssize_t got = ::read(fd_, into, size);
      if (got >= 0) return static_cast<std::size_t>(got);
      // Goes round again instead of failing, and so passes CheckInterrupt: a signal that noted
      // Ctrl-C ends the read there.
      if (errno == EINTR || errno == EAGAIN) continue;
      throw Failure("cannot read " + description_ + ": " + std::strerror(errno));
    }
  }

 private:
  // A pipe or device may block for ever; wait on it beside the interrupt's wake-up.
  void WaitReadable() {
    // Either descriptor becoming ready ends the wait. Without a wake-up descriptor, a negative
    // number, only the first entry is polled.
    pollfd fds[2] = {{fd_, POLLIN, 0}, {InterruptWakeFd(), POLLIN, 0}};
    int count = fds[1].fd >= 0 ? 2 : 1;
    while (::poll(fds, count, -1) < 0 && errno == EINTR) CheckInterrupt();
    CheckInterrupt();
  }

  int fd_;
  bool slow_;
  std::string description_;
};

std::unique_ptr<ByteSource> OpenHostFile(std::string_view name, std::string_view role) {
  std::string description = FileDescription(role, name);
  NameCheck check = NormalizeFileName(name);
  if (!check.error.empty()) throw Failure("cannot open " + description + ": " + check.error);
  HostPath host = FindHostPath(check.name, NameUse::kOpenExisting);
  if (!host.error.empty()) throw Failure("cannot open " + description + ": " + host.error);
  int fd;
  do {
    CheckInterrupt();
    fd = ::open(host.path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) throw Failure("cannot open " + description + ": " + std::strerror(errno));
  struct stat info {};
  if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    // Opening a directory for reading succeeds, so it is caught here. The error is saved before
    // close can overwrite errno; if fstat failed, info is still zeroed and errno is the one
    // chosen.
    int error = S_ISDIR(info.st_mode) ? EISDIR : errno;
    ::close(fd);
    throw Failure("cannot open " + description + ": " + std::strerror(error));
  }
  // The source owns the descriptor from here on. Anything but a regular file counts as slow and is
  // polled before each read.
  return std::make_unique<FdSource>(fd, !S_ISREG(info.st_mode), description);
}

class Memory : public ByteSource {
 public:
  Memory(std::string bytes, std::size_t chunk) : bytes_(std::move(bytes)), chunk_(chunk) {}
  std::size_t Read(char* into, std::size_t size) override {
    // Ten bytes with a chunk of 4 come out as 4, 4, 2 and then 0, which is the end.
    std::size_t taken = std::min({size, chunk_, bytes_.size() - at_});
    std::memcpy(into, bytes_.data() + at_, taken);
    at_ += taken;
    return taken;
  }

 private:
  std::string bytes_;
  std::size_t chunk_;
  std::size_t at_ = 0;
};

}  // namespace

std::unique_ptr<ByteSource> MemorySource(std::string bytes, std::size_t chunk) {
  return std::make_unique<Memory>(std::move(bytes), chunk);
}

LineReader::LineReader(std::string_view name, std::string_view role)
    : LineReader(OpenHostFile(name, role), FileDescription(role, name)) {}

LineReader::LineReader(std::unique_ptr<ByteSource> source, std::string_view role)
    : source_(std::move(source)), role_(role), buffer_(new char[kBufferSize]) {
  pos_ = end_ = buffer_.get();
}

LineReader::~LineReader() = default;

// Drops the source but not the buffer: bytes already read can still be returned as lines, and
// Refill then reports the end.
void LineReader::Close() { source_.reset(); }

// Moves the caller's two pointers along with the kept bytes. New bytes land directly behind them,
// which also closes the gap that dropped NULs left between line_end and pos_.
bool LineReader::Refill(char*& line_start, char*& line_end) {
  std::size_t kept = static_cast<std::size_t>(line_end - line_start);
  if (line_start != buffer_.get()) std::memmove(buffer_.get(), line_start, kept);
  line_start = buffer_.get();
  line_end = pos_ = end_ = buffer_.get() + kept;
  if (!source_) return false;
  std::size_t got = source_->Read(end_, kBufferSize - kept);
  end_ += got;
  return got > 0;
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
    // The assignment is meant: it records the end and returns true.
    if (!EnsureByte()) return ended_ = true;
    if (*pos_ == '\n') ++pos_;
    pending_cr_ = false;
  }
  // Ctrl-Z at the start of a line adds no empty line; in mid-line, ReadLineSlow first returns the
  // text before it.
  if (!EnsureByte() || *pos_ == kCtrlZ) return ended_ = true;
  return false;
}

void LineReader::FailTooLong() const {
  throw Failure(role_ + ": line " + std::to_string(line_number_ + 1) + " is longer than " +
                std::to_string(kLineLimit) + " bytes");
}

std::string_view LineReader::ReadLineSlow() {
  CheckInterrupt();
  if (AtEnd()) {
    throw Failure(role_ + ": read past the end of the file after line " +
                  std::to_string(line_number_));
  }
  // The line is gathered in place: [start, out) in the buffer, NUL bytes squeezed out.
  char* start = pos_;
  char* out = pos_;
  bool after_lf = false;
  for (;;) {
    // When the source ends without a CR, what has been gathered is returned as the last line.
    if (pos_ == end_ && !Refill(start, out)) break;
    char* hit = pos_ + (FindLineByte(pos_, end_) - pos_);
    std::size_t run = static_cast<std::size_t>(hit - pos_);
    if (run > 0) {
      // Once a NUL is dropped, out lags behind pos_ and each run is moved down. The ranges may
      // overlap, hence memmove.
      if (out != pos_) std::memmove(out, pos_, run);
      out += run;
      after_lf = false;
    }
    pos_ = hit;
    // Checked before the next Refill, which relies on the kept part being within the limit.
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
