// The POSIX side of the host: file descriptors, signals, termios, and a lookup of each
// name level that ignores case, since the board's names are case-blind and ours are not.
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <optional>
#include <utility>
#include <vector>

#include "host/host.h"
#include "text/failure.h"
#include "text/interrupt.h"

// Logs grow past 4 GiB: a 32-bit host (armhf) needs the build's _FILE_OFFSET_BITS=64.
static_assert(sizeof(off_t) >= 8, "file offsets must be 64-bit");

namespace brelvik {

namespace {

// The signals that stop the run as Ctrl-C does: those whose default is to end the
// process and that come from outside it (a hang-up, a timeout's SIGTERM, a CPU limit).
// A crash's signals keep their default.
constexpr int kStopSignals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM,   SIGUSR1,
                                SIGUSR2, SIGALRM, SIGXCPU, SIGVTALRM, SIGPROF};

extern "C" void OnStopSignal(int signal) { NoteInterrupt(signal); }

sigset_t StopSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : kStopSignals) sigaddset(&set, signal);
  return set;
}

// Waits until `fd` is ready for `events`; false when a stop was asked for first. The stop
// signals stay blocked but for the wait itself, so one cannot slip in between the test
// of the note and a wait that would not end.
bool WaitReady(int fd, short events) {
  sigset_t stops = StopSignalSet();
  sigset_t previous;
  ::pthread_sigmask(SIG_BLOCK, &stops, &previous);
  pollfd wanted{fd, events, 0};
  while (!InterruptRequested() && ::ppoll(&wanted, 1, nullptr, &previous) < 0 && errno == EINTR) {
  }
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return !InterruptRequested();
}

// Waits, with the stop signals open, until `fd` is ready for `events` or `until` passes;
// a signal that comes meanwhile ends the wait too. Whether `fd` is ready.
bool WaitReadyUntil(int fd, short events, std::chrono::steady_clock::time_point until) {
  sigset_t stops = StopSignalSet();
  sigset_t previous;
  ::pthread_sigmask(SIG_BLOCK, &stops, &previous);
  auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(until - std::chrono::steady_clock::now());
  if (left.count() < 0) left = {};
  timespec timeout{static_cast<time_t>(left.count() / 1'000'000'000),
                   static_cast<long>(left.count() % 1'000'000'000)};
  pollfd wanted{fd, events, 0};
  int ready = ::ppoll(&wanted, 1, &timeout, &previous);
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return ready > 0;
}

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
  // A pipe or device may block for ever; a stop must not wait for it.
  void WaitReadable() {
    WaitReady(fd_.Get(), POLLIN);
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

// What a stat of `path` says: 0 when something is there, ENOENT when nothing is, or why
// the system could not tell (no permission, a level that is not a directory, ...).
int StatError(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? 0 : errno;
}

struct Entry {
  std::optional<std::string> name;  // empty when no entry matches
  int error = 0;                    // set when the directory could not be searched
};

// The entry of `dir` that names `level`: the name as written, then in capitals, then
// the first entry in byte order that differs from it only in case. A directory that
// cannot be read is an error, never "no such entry": taking it for one would create a
// second, differently-cased bulletin beside the existing one.
Entry FindEntry(const std::string& dir, const std::string& written, const std::string& capitals) {
  int error = StatError(dir + written);
  if (error == 0) return {written, 0};
  if (error == ENOENT && capitals != written) {
    error = StatError(dir + capitals);
    if (error == 0) return {capitals, 0};
  }
  if (error != ENOENT) return {{}, error};
  DirStream stream(::opendir(dir.empty() ? "." : dir.c_str()));
  if (!stream) return {{}, errno};
  std::optional<std::string> best;
  for (;;) {
    errno = 0;  // readdir gives null both at the end and on an error
    const dirent* entry = ::readdir(stream.get());
    if (entry == nullptr) {
      if (errno != 0) return {{}, errno};
      break;
    }
    std::string_view candidate = entry->d_name;
    if (SameIgnoringCase(candidate, capitals) && (!best || candidate < *best)) {
      best = std::string(candidate);
    }
  }
  return {best, 0};
}

// The number of levels of the current directory, or -1 (errno set) when the system
// cannot give it.
int CurrentDirectoryDepth() {
  std::vector<char> buffer(4096);
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return -1;
    buffer.resize(buffer.size() * 2);
  }
  int depth = 0;
  std::string_view path = buffer.data();
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] != '/' && (i == 0 || path[i - 1] == '/')) ++depth;
  }
  return depth;
}


// How long the console may hold up a stopped run, all its writes together: a reader
// that is merely slow still gets the *Break* line, one that reads nothing cannot keep
// the run from ending.
constexpr std::chrono::milliseconds kStopGrace{200};

// The console only reports progress: a closed or broken stream must not stop the run,
// and one that takes nothing (a full pipe) must not hold off a stop. Each write waits
// for room with the stop signals open and then writes no more than a pipe takes at once
// when it has room, so the write itself does not block. A stop that comes while it waits
// drops the rest; after the stop, it waits only until `grace` (set at the first such
// write) and drops what the stream did not take by then.
void WriteAll(int fd, std::string_view bytes, std::optional<std::chrono::steady_clock::time_point>& grace) {
  while (!bytes.empty()) {
    if (!InterruptRequested()) {
      if (!WaitReady(fd, POLLOUT)) return;
    } else {
      if (!grace) grace = std::chrono::steady_clock::now() + kStopGrace;
      if (!WaitReadyUntil(fd, POLLOUT, *grace)) return;
    }
    ssize_t wrote = ::write(fd, bytes.data(), std::min<std::size_t>(bytes.size(), PIPE_BUF));
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(wrote));
  }
}

}  // namespace

void StandardConsole::WriteOut(std::string_view bytes) { WriteAll(STDOUT_FILENO, bytes, grace_); }
void StandardConsole::WriteError(std::string_view bytes) { WriteAll(STDERR_FILENO, bytes, grace_); }
bool StandardConsole::OutIsTerminal() const { return ::isatty(STDOUT_FILENO) == 1; }
bool StandardConsole::InIsTerminal() const { return ::isatty(STDIN_FILENO) == 1; }

int StandardConsole::WaitForKey() {
  termios saved {};
  if (::tcgetattr(STDIN_FILENO, &saved) != 0) return 0;
  // The note keeps the first stop; cleared for the wait, it shows the signal that ends
  // it, and the stop is noted again after a key.
  const int stop = InterruptSignal();
  sigset_t stops = StopSignalSet();
  sigset_t previous;
  ::pthread_sigmask(SIG_BLOCK, &stops, &previous);
  ForgetInterrupt();
  termios raw = saved;
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  // A short pause, so the key that stopped the run is not taken.
  timespec pause{0, 200'000'000};
  ::ppoll(nullptr, 0, &pause, &previous);
  if (!InterruptRequested()) {
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw);
    pollfd key_ready{STDIN_FILENO, POLLIN, 0};
    while (!InterruptRequested()) {
      int ready = ::ppoll(&key_ready, 1, nullptr, &previous);
      if (ready < 0 && errno == EINTR) continue;
      char key;
      // A key, the end of the input or an error: in each case the wait is over.
      if (ready < 0 || ::read(STDIN_FILENO, &key, 1) >= 0 || errno != EAGAIN) break;
    }
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
  }
  const int ended = InterruptSignal();
  NoteInterrupt(stop);
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return ended;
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
  // A closed standard stream would hand its number to the next file opened: a settings
  // file, or a bulletin that the progress lines then went into.
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    int null = ::open("/dev/null", O_RDWR | O_NOCTTY);
    if (null < 0) null = ::open("/", O_RDONLY | O_DIRECTORY);  // no /dev: still a placeholder
    if (null >= 0 && null != fd) {
      ::dup2(null, fd);
      ::close(null);
    }
  }
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocked read returns
  for (int signal : kStopSignals) {
    // One ignored when we started (nohup, a script's background job) stays ignored.
    struct sigaction before {};
    if (::sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
    ::sigaction(signal, &action, nullptr);
  }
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

// A bulletin's bytes: written in place, or, given the name of a new file beside the
// target, written there and renamed over the target on Close.
class FdSink : public ByteSink {
 public:
  FdSink(Fd fd, std::string description) : fd_(std::move(fd)), description_(std::move(description)) {}
  FdSink(Fd fd, std::string temp, std::string target, std::string description)
      : fd_(std::move(fd)),
        temp_(std::move(temp)),
        target_(std::move(target)),
        description_(std::move(description)) {}
  FdSink(const FdSink&) = delete;
  FdSink& operator=(const FdSink&) = delete;
  ~FdSink() override { Discard(); }

  void Write(const char* data, std::size_t size) override {
    std::size_t done = 0;
    while (done < size) {
      ssize_t wrote = ::write(fd_.Get(), data + done, size - done);
      if (wrote < 0) {
        if (errno == EINTR) continue;
        Fail("cannot write ", errno);
      }
      if (wrote == 0) Fail("cannot write ", ENOSPC);
      done += static_cast<std::size_t>(wrote);
    }
  }

  void Close() override {
    if (!fd_.IsOpen()) return;
    if (temp_.empty()) {
      if (::close(fd_.Release()) != 0 && errno != EINTR) {
        throw Failure("cannot close " + description_ + ": " + std::strerror(errno));
      }
      return;
    }
    // On disk before it has the name: a crash after the rename must not leave a file
    // whose blocks never got there.
    if (::fsync(fd_.Get()) != 0) Fail("cannot write ", errno);
    // Its lock stays held through the rename: a run that cleans up sees it in use.
    Fd lock(::dup(fd_.Get()));
    if (::close(fd_.Release()) != 0 && errno != EINTR) Fail("cannot close ", errno);
    // A stop that came while it was written out keeps the old bulletin.
    if (InterruptRequested()) {
      Discard();
      ThrowInterrupted();
    }
    if (::rename(temp_.c_str(), target_.c_str()) != 0) Fail("cannot replace ", errno);
    temp_.clear();
    SyncDirectory();
  }

  void Abandon(std::string_view unwritten) override {
    if (temp_.empty()) {
      ByteSink::Abandon(unwritten);
    } else {
      Discard();
    }
  }

  bool IsOpen() const override { return fd_.IsOpen(); }

 private:
  // Throws a file written aside away; the old one was never touched.
  void Discard() {
    fd_.Reset();
    if (!temp_.empty()) ::unlink(std::exchange(temp_, {}).c_str());
  }

  [[noreturn]] void Fail(const char* what, int error) {
    Discard();
    throw Failure(what + description_ + ": " + std::strerror(error));
  }

  // The new name itself on disk. A file system that cannot sync a directory still has
  // the file; one whose disk fails may lose the name in a crash, and the run fails.
  void SyncDirectory() {
    std::size_t slash = target_.rfind('/');
    std::string dir = slash == std::string::npos ? "." : target_.substr(0, slash + 1);
    Fd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.IsOpen() || ::fsync(fd.Get()) == 0) return;
    const int error = errno;
    if (error == EINVAL || error == ENOTSUP || error == EOPNOTSUPP || error == EROFS ||
        error == EBADF || error == EINTR) {
      return;
    }
    throw Failure("cannot sync the directory of " + description_ +
                  " (the new bulletin is in place but may not survive a crash): " +
                  std::strerror(error));
  }

  Fd fd_;
  std::string temp_;  // empty when written in place
  std::string target_;
  std::string description_;
};

[[noreturn]] void FailCreate(const std::string& description, int error) {
  throw Failure("cannot create " + description + ": " + std::strerror(error));
}

std::string DirectoryOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The file that output to `path` writes: the end of its chain of symbolic links, so that
// a link stays a link and the file it names is replaced. Empty for a link into /proc.
std::string FollowLinks(std::string path) {
  std::vector<char> link(256);
  for (int hop = 0; hop < 40; ++hop) {  // a loop has failed the caller's stat already
    if (path.rfind("/proc/", 0) == 0) return {};
    ssize_t length;
    while ((length = ::readlink(path.c_str(), link.data(), link.size())) >= 0 &&
           static_cast<std::size_t>(length) == link.size()) {
      link.resize(link.size() * 2);
    }
    if (length <= 0) return path;  // not a link
    std::string next(link.data(), static_cast<std::size_t>(length));
    path = next.front() == '/' ? next : DirectoryOf(path) + next;
  }
  return path;
}

// A new file beside `target`, made by this call alone.
Fd CreateBeside(const std::string& target, mode_t mode, std::string& temp) {
  std::string dir = DirectoryOf(target);
  std::string base = target.substr(dir.size(), 200);  // room for the suffix in a name
  auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  auto seed = static_cast<std::uint64_t>(now) ^ (static_cast<std::uint64_t>(::getpid()) << 40);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::uint64_t mixed = seed + 0x9e3779b97f4a7c15ULL * static_cast<std::uint64_t>(attempt + 1);
    mixed = (mixed ^ (mixed >> 31)) * 0xbf58476d1ce4e5b9ULL;
    mixed ^= mixed >> 29;
    std::string suffix;
    for (int i = 0; i < 6; ++i, mixed /= 36) {
      suffix += "0123456789abcdefghijklmnopqrstuvwxyz"[mixed % 36];
    }
    temp = dir + "." + base + ".brelvik-" + suffix;
    Fd fd;
    do {
      fd = Fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode));
    } while (!fd.IsOpen() && errno == EINTR);
    if (!fd.IsOpen()) {
      if (errno != EEXIST) return fd;
      continue;
    }
    // Held for the run: another run removes only the files nobody holds. One that took
    // this file for a leftover before the lock has it, or has removed it: try again.
    struct stat info {};
    if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
      if (errno == EWOULDBLOCK) continue;  // a file system without locks: none held
    } else if (::fstat(fd.Get(), &info) == 0 && info.st_nlink == 0) {
      continue;
    }
    return fd;
  }
  errno = EEXIST;
  return Fd();
}

bool IsTemporarySuffix(std::string_view suffix) {
  if (suffix.size() != 6) return false;
  for (char c : suffix) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'))) return false;
  }
  return true;
}

// The files beside `target` that runs killed on the way left (CreateBeside's names),
// removed when none holds its lock; any other file is left alone.
void RemoveLeftovers(const std::string& target) {
  std::string dir = DirectoryOf(target);
  std::string prefix = "." + target.substr(dir.size(), 200) + ".brelvik-";
  std::vector<std::string> found;
  {
    DirStream stream(::opendir(dir.empty() ? "." : dir.c_str()));
    if (!stream) return;
    while (const dirent* entry = ::readdir(stream.get())) {
      std::string_view name = entry->d_name;
      if (name.substr(0, prefix.size()) == prefix && IsTemporarySuffix(name.substr(prefix.size()))) {
        found.emplace_back(name);
      }
    }
  }
  for (const std::string& name : found) {
    std::string path = dir + name;
    const int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    Fd fd(::open(path.c_str(), O_RDONLY | flags));
    if (!fd.IsOpen() && errno == EACCES) fd = Fd(::open(path.c_str(), O_WRONLY | flags));
    struct stat held {}, named {};
    if (!fd.IsOpen() || ::fstat(fd.Get(), &held) != 0 || !S_ISREG(held.st_mode) ||
        ::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
      continue;
    }
    if (::lstat(path.c_str(), &named) == 0 && named.st_dev == held.st_dev &&
        named.st_ino == held.st_ino) {
      ::unlink(path.c_str());
    }
  }
}

// "user 1001 (bob)", or "user 1001" for an id the user database does not know.
std::string UserName(uid_t uid) {
  std::string text = "user " + std::to_string(uid);
  if (const passwd* entry = ::getpwuid(uid)) text += std::string(" (") + entry->pw_name + ")";
  return text;
}

// Where a directory is, for a message the sysop reads in a mail from cron.
std::string AbsoluteDirectory(const std::string& dir) {
  char* real = ::realpath(dir.empty() ? "." : dir.c_str(), nullptr);
  if (real == nullptr) return dir;
  std::string text = real;
  std::free(real);
  return text;
}

// Whether a rename can put a new file where `file` is, at `target`. Not when the links
// lead through /proc, whose links (/dev/stdout) stand for open files rather than names,
// when the file is mounted on its own (a container's bind mount), or when it is another
// user's in a sticky directory such as /tmp: those are written in place, as always.
bool MayReplace(const std::string& target, const struct stat& file) {
  if (target.empty()) return false;
  std::string dir = DirectoryOf(target);
  struct stat info {};
  if (::stat(dir.empty() ? "." : dir.c_str(), &info) != 0) return true;  // the create will say
  if (info.st_dev != file.st_dev) return false;
  uid_t me = ::geteuid();
  return me == 0 || file.st_uid == me || (info.st_mode & S_ISVTX) == 0 || info.st_uid == me;
}

// The old file's permissions on the new one; as root its owner and group too. Best
// effort: a file system that keeps none (FAT) refuses, and then they do not matter; a
// group we are not in leaves ours.
void CarryOver(int fd, const struct stat& old) {
  // Owner first: a change of owner clears set-user-ID bits that the mode then restores.
  int refused = ::geteuid() == 0 ? ::fchown(fd, old.st_uid, old.st_gid)
                                 : ::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
  refused |= ::fchmod(fd, old.st_mode & 07777);
  static_cast<void>(refused);
}

HostOutput CreateInPlace(const std::string& path, const std::string& description,
                         std::string warning = {}) {
  Fd fd;
  do {
    CheckInterrupt();
    fd = Fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666));
  } while (!fd.IsOpen() && errno == EINTR);
  if (!fd.IsOpen()) FailCreate(description, errno);
  return {std::make_unique<FdSink>(std::move(fd), description), std::move(warning)};
}

}  // namespace

std::optional<FileId> HostFileId(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return FileId{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

HostOutput CreateHostOutput(const std::string& path, const std::string& description) {
  CheckInterrupt();
  struct stat info {};
  const bool exists = ::stat(path.c_str(), &info) == 0;
  if (!exists && errno != ENOENT) FailCreate(description, errno);
  if (exists) {
    if (S_ISDIR(info.st_mode)) FailCreate(description, EISDIR);
    if (!S_ISREG(info.st_mode)) return CreateInPlace(path, description);
    // Refused as emptying it in place would be (read-only, in use as a program, on a
    // read-only disk), without opening it: a watcher must not see it written. Real and
    // effective ids are the same for us, so access() asks what open() would.
    if (::access(path.c_str(), W_OK) != 0) FailCreate(description, errno);
  }
  std::string target = FollowLinks(path);
  if (exists ? !MayReplace(target, info) : target.empty()) return CreateInPlace(path, description);
  RemoveLeftovers(target);
  std::string temp;
  Fd fd = CreateBeside(target, exists ? info.st_mode & 0777 : 0666, temp);
  if (!fd.IsOpen()) {
    // A file we may write in a directory we may not write: in place, as it always was,
    // but the sysop should know what that risks.
    if (exists && (errno == EACCES || errno == EPERM)) {
      std::string why = std::strerror(errno);
      return CreateInPlace(
          path, description,
          description + " is written in place, so a full disk or a kill can leave it cut short "
                        "and callers can read it half-written: " + UserName(::geteuid()) +
              " may not create files in its directory " + AbsoluteDirectory(DirectoryOf(target)) +
              " (" + why + "), which replacing it whole needs; make that directory writable "
                           "for the user that runs the job");
    }
    FailCreate(description, errno);
  }
  if (exists) CarryOver(fd.Get(), info);
  return {std::make_unique<FdSink>(std::move(fd), std::move(temp), std::move(target), description),
          {}};
}

namespace {

// The target of a symbolic link; empty when it cannot be read.
std::string ReadLink(const std::string& path) {
  std::vector<char> link(256);
  ssize_t length;
  while ((length = ::readlink(path.c_str(), link.data(), link.size())) >= 0 &&
         static_cast<std::size_t>(length) == link.size()) {
    link.resize(link.size() * 2);
  }
  return length > 0 ? std::string(link.data(), static_cast<std::size_t>(length)) : std::string();
}

}  // namespace

std::string RefusedLink(const std::string& path) {
  if (::geteuid() != 0 || path.empty()) return {};
  // The levels still to walk, the next one last; `resolved` is where the walk stands,
  // an absolute path without links ("" for the root).
  std::vector<std::string> rest;
  auto walk_next = [&rest](const std::string& text) {
    std::vector<std::string> levels;
    for (std::size_t at = 0; at <= text.size();) {
      std::size_t slash = std::min(text.find('/', at), text.size());
      if (slash > at) levels.push_back(text.substr(at, slash - at));
      at = slash + 1;
    }
    rest.insert(rest.end(), levels.rbegin(), levels.rend());
  };
  std::string resolved;
  if (path.front() != '/') {
    resolved = HostCurrentDirectory();
    if (resolved.empty() || resolved.front() != '/') return {};
    if (resolved == "/") resolved.clear();
  }
  walk_next(path);
  for (int links = 0; !rest.empty();) {
    std::string level = std::move(rest.back());
    rest.pop_back();
    if (level == ".") continue;
    if (level == "..") {
      resolved.erase(std::min(resolved.rfind('/'), resolved.size()));
      continue;
    }
    std::string next = resolved + "/" + level;
    struct stat link {};
    if (::lstat(next.c_str(), &link) != 0) return {};  // nothing further to follow
    if (!S_ISLNK(link.st_mode)) {
      resolved = std::move(next);
      continue;
    }
    struct stat dir {};
    if (::stat(resolved.empty() ? "/" : resolved.c_str(), &dir) != 0) return {};
    if (link.st_uid != 0 && link.st_uid != dir.st_uid) {
      return "the symbolic link \"" + next + "\" belongs to " + UserName(link.st_uid) +
             ", not to root or the directory's owner: not followed";
    }
    std::string target = ReadLink(next);
    if (target.empty() || ++links > 40) return {};  // the open says what is wrong
    if (target.front() == '/') resolved.clear();
    walk_next(target);
  }
  return {};
}

std::string HostLineEndAdvice(const std::string& path) {
  // Pasted as it is: never taken for an option, quoted for the shell unless plainly safe.
  const std::string file = path.starts_with('-') ? "./" + path : path;
  bool plain = !file.empty();
  for (char c : file) {
    plain = plain && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      std::string_view("._/-+,%@=").find(c) != std::string_view::npos);
  }
  std::string shown = file;
  if (!plain) {
    shown = "'";
    for (char c : file) shown += c == '\'' ? std::string("'\\''") : std::string(1, c);
    shown += "'";
  }
  return "convert it with: sed -i 's/$/\\r/' " + shown;
}

std::string HostCurrentDirectory() {
  std::vector<char> buffer(4096);
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return "the current directory";
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

namespace {

// The directory that the name's first `levels` levels name, ending in '/' (or empty).
std::string DirectoryOfLevels(const FileName& name, std::size_t levels) {
  std::string dir = name.absolute ? "/" : "";
  for (int i = 0; i < name.parent_levels; ++i) dir += "../";
  for (std::size_t i = 0; i < levels; ++i) dir += name.written[i] + "/";
  return dir;
}

}  // namespace

bool HostHasEntry(const FileName& so_far, std::string_view level) {
  struct stat info {};
  std::string path = DirectoryOfLevels(so_far, so_far.host_levels);
  path += level;
  return ::lstat(path.c_str(), &info) == 0;
}

HostPath FindHostPath(const FileName& name, NameUse use) {
  if (name.parent_levels > 0) {
    int depth = CurrentDirectoryDepth();
    if (depth < 0) return {{}, std::strerror(errno)};
    if (name.parent_levels > depth) return {{}, "'..' above the root directory"};
  }
  const std::size_t last = name.written.size() - 1;
  if (name.host_levels > last) return {DirectoryOfLevels(name, last) + name.written[last], {}};
  std::string dir = DirectoryOfLevels(name, name.host_levels);
  for (std::size_t i = name.host_levels; i < last; ++i) {
    Entry entry = FindEntry(dir, name.written[i], name.capitals[i]);
    if (entry.error != 0) return {{}, std::strerror(entry.error)};
    if (!entry.name) return {{}, std::strerror(ENOENT)};
    dir += *entry.name + "/";
  }
  Entry entry = FindEntry(dir, name.written[last], name.capitals[last]);
  if (entry.error != 0) return {{}, std::strerror(entry.error)};
  if (entry.name) return {dir + *entry.name, {}};
  if (use == NameUse::kOpenExisting) return {{}, std::strerror(ENOENT)};
  return {dir + name.written[last], {}};
}

}  // namespace brelvik
