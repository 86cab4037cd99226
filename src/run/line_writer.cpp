#include "run/line_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "run/failure.h"
#include "run/file_names.h"
#include "run/interrupt.h"

namespace brelvik {

namespace {
constexpr std::size_t kBufferSize = 4096;
}

LineWriter::LineWriter(std::string_view name, std::string_view role)
    : description_(FileDescription(role, name)),
      buffer_(new char[kBufferSize]) {
  NameCheck check = NormalizeFileName(name);
  if (!check.error.empty()) throw Failure("cannot create " + description_ + ": " + check.error);
  HostPath host = FindHostPath(check.name, NameUse::kCreateOrReplace);
  if (!host.error.empty()) throw Failure("cannot create " + description_ + ": " + host.error);
  do {
    CheckInterrupt();
    fd_ = ::open(host.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
  } while (fd_ < 0 && errno == EINTR);
  if (fd_ < 0) throw Failure("cannot create " + description_ + ": " + std::strerror(errno));
}

LineWriter::~LineWriter() {
  if (fd_ >= 0) ::close(fd_);
}

void LineWriter::StartLine() {
  if (at_line_start_) {
    CheckInterrupt();
    at_line_start_ = false;
  }
}

void LineWriter::WriteText(std::string_view text) {
  StartLine();
  while (!text.empty()) {
    if (used_ == kBufferSize) Flush();
    std::size_t taken = std::min(text.size(), kBufferSize - used_);
    std::memcpy(buffer_.get() + used_, text.data(), taken);
    used_ += taken;
    text.remove_prefix(taken);
  }
}

void LineWriter::WriteLine(std::string_view text) {
  WriteText(text);
  WriteText("\r\n");
  at_line_start_ = true;
}

void LineWriter::FailWrite(int error) {
  ::close(fd_);
  fd_ = -1;
  used_ = 0;
  throw Failure("cannot write " + description_ + ": " + std::strerror(error));
}

void LineWriter::Flush() {
  std::size_t done = 0;
  while (done < used_) {
    ssize_t wrote = ::write(fd_, buffer_.get() + done, used_ - done);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      FailWrite(errno);
    }
    if (wrote == 0) FailWrite(ENOSPC);
    done += static_cast<std::size_t>(wrote);
  }
  used_ = 0;
}

void LineWriter::Close() {
  if (fd_ < 0) return;
  Flush();
  int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0 && errno != EINTR) {
    throw Failure("cannot close " + description_ + ": " + std::strerror(errno));
  }
}

}  // namespace brelvik
