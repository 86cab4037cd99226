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
#include <optional>
#include <vector>

#include "run/command_tail.h"
#include "run/console.h"
#include "run/failure.h"
#include "run/file_names.h"
#include "run/host.h"
#include "run/interrupt.h"

namespace brelvik {

namespace {

// The self-pipe: written by the handler, polled beside a slow device, so a read that
// blocks on a pipe is not left hanging once Ctrl-C has come.
int wake_pipe[2] = {-1, -1};

extern "C" void OnInterrupt(int) {
  NoteInterrupt();
  if (wake_pipe[1] >= 0) {
    char byte = 1;
    [[maybe_unused]] auto written = ::write(wake_pipe[1], &byte, 1);
  }
}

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
      if (errno == EINTR || errno == EAGAIN) continue;
      throw Failure("cannot read " + description_ + ": " + std::strerror(errno));
    }
  }

 private:
  // A pipe or device may block for ever; wait on it beside the interrupt's wake-up.
  void WaitReadable() {
    pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_pipe[0], POLLIN, 0}};
    int count = fds[1].fd >= 0 ? 2 : 1;
    while (::poll(fds, count, -1) < 0 && errno == EINTR) CheckInterrupt();
    CheckInterrupt();
  }

  int fd_;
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
  DIR* stream = ::opendir(dir.empty() ? "." : dir.c_str());
  if (stream == nullptr) return std::nullopt;
  std::optional<std::string> best;
  while (const dirent* entry = ::readdir(stream)) {
    std::string_view candidate = entry->d_name;
    if (SameIgnoringCase(candidate, capitals) && (!best || candidate < *best)) {
      best = std::string(candidate);
    }
  }
  ::closedir(stream);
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

std::string HostCommandTail(int argc, const char* const* argv) { return JoinArguments(argc, argv); }

void PrepareHost() {
  if (wake_pipe[0] < 0 && ::pipe(wake_pipe) == 0) {
    for (int fd : wake_pipe) {
      ::fcntl(fd, F_SETFD, FD_CLOEXEC);
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
  }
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
  int fd;
  do {
    CheckInterrupt();
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) throw Failure("cannot open " + description + ": " + std::strerror(errno));
  struct stat info {};
  if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    int error = S_ISDIR(info.st_mode) ? EISDIR : errno;
    ::close(fd);
    throw Failure("cannot open " + description + ": " + std::strerror(error));
  }
  return std::make_unique<FdSource>(fd, !S_ISREG(info.st_mode), description);
}

HostOutputFile::HostOutputFile(const std::string& path, const std::string& description)
    : description_(description) {
  int fd;
  do {
    CheckInterrupt();
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) throw Failure("cannot create " + description_ + ": " + std::strerror(errno));
  handle_ = fd;
}

HostOutputFile::~HostOutputFile() {
  if (IsOpen()) ::close(static_cast<int>(handle_));
}

void HostOutputFile::FailWrite(const std::string& reason) {
  ::close(static_cast<int>(handle_));
  handle_ = kClosed;
  throw Failure("cannot write " + description_ + ": " + reason);
}

void HostOutputFile::WriteAll(const char* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    ssize_t wrote = ::write(static_cast<int>(handle_), data + done, size - done);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      FailWrite(std::strerror(errno));
    }
    if (wrote == 0) FailWrite(std::strerror(ENOSPC));
    done += static_cast<std::size_t>(wrote);
  }
}

void HostOutputFile::Close() {
  if (!IsOpen()) return;
  int fd = static_cast<int>(handle_);
  handle_ = kClosed;
  if (::close(fd) != 0 && errno != EINTR) {
    throw Failure("cannot close " + description_ + ": " + std::strerror(errno));
  }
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
