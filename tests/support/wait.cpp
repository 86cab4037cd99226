#include "support/wait.h"

#include <algorithm>
#include <thread>

#if !defined(_WIN32)
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#endif

namespace brelvik::testing {

namespace chrono = std::chrono;

Deadline::Deadline(chrono::milliseconds within) : at_(chrono::steady_clock::now() + within) {}

bool Deadline::Passed() const { return chrono::steady_clock::now() >= at_; }

int Deadline::MillisecondsLeft() const {
  auto left = chrono::ceil<chrono::milliseconds>(at_ - chrono::steady_clock::now()).count();
  return static_cast<int>(std::clamp<decltype(left)>(left, 0, 1'000'000));
}

bool WaitUntil(const std::function<bool()>& condition, const Deadline& deadline) {
  chrono::microseconds pause{100};
  for (;;) {
    if (condition()) return true;
    if (deadline.Passed()) return false;
    std::this_thread::sleep_for(pause);
    pause = std::min<chrono::microseconds>(pause * 2, chrono::milliseconds(10));
  }
}

#if !defined(_WIN32)

int OpenFifoForWriting(const std::filesystem::path& fifo, const Deadline& deadline) {
  // Without a reader, a non-blocking open for writing fails with ENXIO instead of waiting.
  int fd = -1;
  bool opened = WaitUntil(
      [&] {
        fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        return fd >= 0 || errno != ENXIO;
      },
      deadline);
  if (!opened || fd < 0) return -1;
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

namespace {
// One poll and one read: 1 when bytes came, 0 when the other end closed, -1 at the deadline.
int ReadSome(int fd, std::string& seen, const Deadline& deadline) {
  for (;;) {
    pollfd ready{fd, POLLIN, 0};
    int polled = ::poll(&ready, 1, deadline.MillisecondsLeft());
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) return -1;
    char chunk[4096];
    ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got > 0) {
      seen.append(chunk, static_cast<std::size_t>(got));
      return 1;
    }
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    return 0;  // end of file, or EIO from a terminal whose other side is closed
  }
}
}  // namespace

bool ReadUntil(int fd, std::string& seen, std::string_view text, const Deadline& deadline) {
  while (seen.find(text) == std::string::npos) {
    if (ReadSome(fd, seen, deadline) <= 0) return false;
  }
  return true;
}

bool ReadUntilClosed(int fd, std::string& seen, const Deadline& deadline) {
  for (;;) {
    int got = ReadSome(fd, seen, deadline);
    if (got <= 0) return got == 0;
  }
}

int WaitForExit(pid_t child, const Deadline& deadline) {
#if defined(SYS_pidfd_open)
  // A process descriptor becomes readable when the child ends: no polling where it exists.
  int process = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
  if (process >= 0) {
    pollfd ended{process, POLLIN, 0};
    int polled;
    do {
      polled = ::poll(&ended, 1, deadline.MillisecondsLeft());
    } while (polled < 0 && errno == EINTR);
    ::close(process);
    if (polled == 0) return -1;
  }
#endif
  int status = 0;
  pid_t got = 0;
  if (!WaitUntil([&] { return (got = ::waitpid(child, &status, WNOHANG)) != 0; }, deadline)) {
    return -1;
  }
  if (got != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void KillAndReap(pid_t child) {
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
}

bool IsAsleep(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::stringstream text;
  text << in.rdbuf();
  // "PID (NAME) STATE ...": the name may hold blanks and parentheses.
  std::string line = text.str();
  std::size_t name_end = line.rfind(')');
  return name_end != std::string::npos && name_end + 2 < line.size() && line[name_end + 2] == 'S';
}

bool WaitUntilRaw(int terminal_master, const Deadline& deadline) {
  // On Linux the master side reports the settings of the terminal's other side.
  return WaitUntil(
      [&] {
        termios settings{};
        return ::tcgetattr(terminal_master, &settings) == 0 &&
               (settings.c_lflag & (ICANON | ECHO)) == 0;
      },
      deadline);
}

#endif

}  // namespace brelvik::testing
