// The POSIX side of the host: file descriptors, signals, termios, and a lookup of each
// name level that ignores case, since the board's names are case-blind and ours are not.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <optional>
#include <utility>
#include <vector>

#include "host/host.h"
#include "text/failure.h"
#include "text/interrupt.h"

namespace brelvik {

namespace {

extern "C" void OnInterrupt(int) { NoteInterrupt(); }

// A file descriptor with one owner, closed when the owner goes.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      Reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { Reset(); }

  int Get() const { return fd_; }
  bool IsOpen() const { return fd_ >= 0; }
  void Reset() {
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  }
  // Gives up ownership; the caller closes.
  int Release() { return std::exchange(fd_, -1); }

 private:
  int fd_ = -1;
};

struct DirCloser {
  void operator()(DIR* stream) const { ::closedir(stream); }
};
using DirStream = std::unique_ptr<DIR, DirCloser>;

class FdSource : public ByteSource {
 public:
  FdSource(Fd fd, bool slow, std::string description)
      : fd_(std::move(fd)), slow_(slow), description_(std::move(description)) {}

  std::size_t Read(char* into, std::size_t size) override {
    for (;;) {
      CheckInterrupt();
      if (slow_) WaitReadable();
      ssize_t got = ::read(fd_.Get(), into, size);
      if (got >= 0) return static_cast<std::size_t>(got);
      if (errno == EINTR || errno == EAGAIN) continue;
      throw Failure("cannot read " + description_ + ": " + std::strerror(errno));
    }
  }

 private:
  // A pipe or device may block for ever. Ctrl-C stays blocked but for the wait itself,
  // so it cannot slip in between the test of the flag and the wait.
  void WaitReadable() {
    sigset_t interrupt;
    sigset_t previous;
    sigemptyset(&interrupt);
    sigaddset(&interrupt, SIGINT);
    ::pthread_sigmask(SIG_BLOCK, &interrupt, &previous);
    pollfd wanted{fd_.Get(), POLLIN, 0};
    while (!InterruptRequested() && ::ppoll(&wanted, 1, nullptr, &previous) < 0 && errno == EINTR) {
    }
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    CheckInterrupt();
  }

  Fd fd_;
  bool slow_;
  std::string description_;
};


bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Capital(a[i]) != Capital(b[i])) return false;
  }
  return true;
}

bool Exists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

// The entry of `dir` that names `level`: the name as written, then in capitals, then
// the first entry in byte order that differs from it only in case.
std::optional<std::string> FindEntry(const std::string& dir, const std::string& written,
                                     const std::string& capitals) {
  if (Exists(dir + written)) return written;
  if (capitals != written && Exists(dir + capitals)) return capitals;
  DirStream stream(::opendir(dir.empty() ? "." : dir.c_str()));
  if (!stream) return std::nullopt;
  std::optional<std::string> best;
  while (const dirent* entry = ::readdir(stream.get())) {
    std::string_view candidate = entry->d_name;
    if (SameIgnoringCase(candidate, capitals) && (!best || candidate < *best)) {
      best = std::string(candidate);
    }
  }
  return best;
}

int CurrentDirectoryDepth() {
  std::vector<char> buffer(4096);
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return 0;
    buffer.resize(buffer.size() * 2);
  }
  int depth = 0;
  std::string_view path = buffer.data();
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] != '/' && (i == 0 || path[i - 1] == '/')) ++depth;
  }
  return depth;
}


void WriteAll(int fd, std::string_view bytes) {
  // The console only reports progress; a closed or broken stream must not stop the run.
  while (!bytes.empty()) {
    ssize_t wrote = ::write(fd, bytes.data(), bytes.size());
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(wrote));
  }
}

}  // namespace

void StandardConsole::WriteOut(std::string_view bytes) { WriteAll(STDOUT_FILENO, bytes); }
void StandardConsole::WriteError(std::string_view bytes) { WriteAll(STDERR_FILENO, bytes); }
bool StandardConsole::OutIsTerminal() const { return ::isatty(STDOUT_FILENO) == 1; }
bool StandardConsole::InIsTerminal() const { return ::isatty(STDIN_FILENO) == 1; }

void StandardConsole::WaitForKey() {
  termios saved {};
  if (::tcgetattr(STDIN_FILENO, &saved) != 0) return;
  termios raw = saved;
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  ::usleep(200'000);  // a short pause, so the key that stopped the run is not taken
  ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw);
  char key;
  while (::read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR) {
  }
  ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
}

std::string HostCommandTail(int argc, const char* const* argv) {
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
  return tail;
}

void PrepareHost() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocked read returns
  ::sigaction(SIGINT, &action, nullptr);
  // A file-size limit or a closed reader of the console must fail a write, not end us.
  ::signal(SIGXFSZ, SIG_IGN);
  ::signal(SIGPIPE, SIG_IGN);
}

std::unique_ptr<ByteSource> OpenHostInput(const std::string& path, const std::string& description) {
  Fd fd;
  do {
    CheckInterrupt();
    fd = Fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  } while (!fd.IsOpen() && errno == EINTR);
  if (!fd.IsOpen()) throw Failure("cannot open " + description + ": " + std::strerror(errno));
  struct stat info {};
  if (::fstat(fd.Get(), &info) != 0) {
    throw Failure("cannot open " + description + ": " + std::strerror(errno));
  }
  if (S_ISDIR(info.st_mode)) throw Failure("cannot open " + description + ": " + std::strerror(EISDIR));
  return std::make_unique<FdSource>(std::move(fd), !S_ISREG(info.st_mode), description);
}

namespace {

class FdSink : public ByteSink {
 public:
  FdSink(Fd fd, std::string description) : fd_(std::move(fd)), description_(std::move(description)) {}

  void Write(const char* data, std::size_t size) override {
    std::size_t done = 0;
    while (done < size) {
      ssize_t wrote = ::write(fd_.Get(), data + done, size - done);
      if (wrote < 0) {
        if (errno == EINTR) continue;
        Fail(std::strerror(errno));
      }
      if (wrote == 0) Fail(std::strerror(ENOSPC));
      done += static_cast<std::size_t>(wrote);
    }
  }

  void Close() override {
    if (!fd_.IsOpen()) return;
    if (::close(fd_.Release()) != 0 && errno != EINTR) {
      throw Failure("cannot close " + description_ + ": " + std::strerror(errno));
    }
  }

  bool IsOpen() const override { return fd_.IsOpen(); }

 private:
  [[noreturn]] void Fail(const std::string& reason) {
    fd_.Reset();
    throw Failure("cannot write " + description_ + ": " + reason);
  }

  Fd fd_;
  std::string description_;
};

}  // namespace

std::unique_ptr<ByteSink> CreateHostOutput(const std::string& path, const std::string& description) {
  Fd fd;
  do {
    CheckInterrupt();
    fd = Fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666));
  } while (!fd.IsOpen() && errno == EINTR);
  if (!fd.IsOpen()) throw Failure("cannot create " + description + ": " + std::strerror(errno));
  return std::make_unique<FdSink>(std::move(fd), description);
}

std::string HostCurrentDirectory() {
  std::vector<char> buffer(4096);
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return "the current directory";
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

HostPath FindHostPath(const FileName& name, NameUse use) {
  std::string dir = name.absolute ? "/" : "";
  if (name.parent_levels > 0) {
    if (name.parent_levels > CurrentDirectoryDepth()) {
      return {{}, "'..' above the root directory"};
    }
    for (int i = 0; i < name.parent_levels; ++i) dir += "../";
  }
  const std::size_t last = name.written.size() - 1;
  for (std::size_t i = 0; i < last; ++i) {
    auto entry = FindEntry(dir, name.written[i], name.capitals[i]);
    if (!entry) return {{}, std::strerror(ENOENT)};
    dir += *entry + "/";
  }
  if (auto entry = FindEntry(dir, name.written[last], name.capitals[last])) {
    return {dir + *entry, {}};
  }
  if (use == NameUse::kOpenExisting) return {{}, std::strerror(ENOENT)};
  return {dir + name.written[last], {}};
}


}  // namespace brelvik
