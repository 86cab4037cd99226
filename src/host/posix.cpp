// The POSIX side of the host: file descriptors, signals, termios, and the disk's file
// primitives (files/ builds the board's rules on them).
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <limits.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "host/file_system.h"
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
      : fd_(std::move(fd)),
        slow_(slow),
        description_(std::move(description)),
        read_ahead_(!slow && std::thread::hardware_concurrency() > 1) {}

  ~FdSource() override {
    if (!worker_.joinable()) return;
    quit_ = true;
    Wake(work_);
    worker_.join();
  }

  std::size_t Read(char* into, std::size_t size) override {
    if (collected_ != asked_.load(std::memory_order_relaxed)) return Collect(into, size);
    for (;;) {
      CheckInterrupt();
      if (slow_) WaitReadable();
      ssize_t got = ::read(fd_.Get(), into, size);
      if (got >= 0) return static_cast<std::size_t>(got);
      if (errno == EINTR || errno == EAGAIN) continue;
      throw Cannot("read", description_, std::strerror(errno));
    }
  }

  // A disk file is read ahead by a thread of its own where there is a processor for it:
  // the kernel's copy of the next bytes runs beside the scan of those before (a third
  // of the run, else). A pipe or device is not: its read may wait for ever.
  void ReadAhead(char* into, std::size_t size) override {
    if (!read_ahead_) return;
    const std::size_t asked = asked_.load(std::memory_order_relaxed);
    if (asked - collected_ == kJobs) throw std::logic_error("too many reads ahead");
    if (!worker_.joinable()) {
      // Stops are the main thread's to take.
      sigset_t stops = StopSignalSet();
      sigset_t previous;
      ::pthread_sigmask(SIG_BLOCK, &stops, &previous);
      try {
        worker_ = std::thread([this] { Work(); });
      } catch (const std::system_error&) {
        read_ahead_ = false;  // no thread to be had: each Read reads
      }
      ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
      if (!read_ahead_) return;
    }
    jobs_[asked % kJobs] = Job{into, size, 0, 0};
    asked_.store(asked + 1);
    // A sleeping thread is woken for two reads at a time: each wake-up is a system call.
    if (asked + 1 - done_.load() >= 2) Wake(work_);
  }

 private:
  struct Job {
    char* into;
    std::size_t size;
    std::size_t got;
    int error;
  };
  static constexpr std::size_t kJobs = 8;
  // A wait spins this long before it sleeps: a wake-up can cost more than a read.
  static constexpr std::chrono::microseconds kSpin{50};
  static void Pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__) || defined(__arm__)
    asm volatile("yield");
#endif
  }

  // Each thread sleeps on a variable of its own, and says so first: the other, having
  // made its change, wakes it (one of the two sees the other's store).
  struct Sleeper {
    std::condition_variable wake;
    std::atomic<bool> asleep = false;
  };
  void Wake(Sleeper& sleeper) {
    if (!sleeper.asleep.load()) return;
    std::lock_guard lock(mutex_);
    sleeper.wake.notify_one();
  }
  template <class Ready>
  void Await(Sleeper& sleeper, Ready ready) {
    const auto until = std::chrono::steady_clock::now() + kSpin;
    do {
      for (int i = 0; i < 16; ++i) {
        if (ready()) return;
        Pause();
      }
    } while (std::chrono::steady_clock::now() < until);
    std::unique_lock lock(mutex_);
    sleeper.asleep.store(true);
    sleeper.wake.wait(lock, ready);
    sleeper.asleep.store(false);
  }

  std::size_t Collect(char* into, std::size_t size) {
    CheckInterrupt();
    if (done_.load() == collected_) {
      Wake(work_);
      Await(done_changed_, [this] { return done_.load() != collected_; });
    }
    const Job job = jobs_[collected_ % kJobs];
    ++collected_;
    if (into != job.into || size != job.size) throw std::logic_error("a read not asked for");
    if (job.error != 0) throw Cannot("read", description_, std::strerror(job.error));
    return job.got;
  }

  void Work() {
    for (;;) {
      Await(work_, [this] { return quit_.load() || done_.load() != asked_.load(); });
      if (quit_.load()) return;
      const std::size_t done = done_.load(std::memory_order_relaxed);
      Job& job = jobs_[done % kJobs];
      ssize_t got;
      do {
        got = ::read(fd_.Get(), job.into, job.size);
      } while (got < 0 && errno == EINTR);
      job.got = got > 0 ? static_cast<std::size_t>(got) : 0;
      job.error = got < 0 ? errno : 0;
      done_.store(done + 1);
      Wake(done_changed_);
    }
  }

  Fd fd_;
  bool slow_;
  std::string description_;
  bool read_ahead_;
  // Reads ahead: asked for and collected by the main thread, done by the other. Each
  // count only grows; a job's fields pass with the count that follows their writing.
  std::atomic<std::size_t> asked_ = 0;
  std::size_t collected_ = 0;
  std::atomic<std::size_t> done_ = 0;
  Job jobs_[kJobs] = {};
  std::atomic<bool> quit_ = false;
  std::mutex mutex_;
  Sleeper work_;          // the thread's
  Sleeper done_changed_;  // the main thread's
  std::thread worker_;

  // A pipe or device may block for ever; a stop must not wait for it.
  void WaitReadable() {
    WaitReady(fd_.Get(), POLLIN);
    CheckInterrupt();
  }
};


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

namespace {

// `path` pasted as it is: never taken for an option, quoted for the shell unless plainly
// safe.
std::string ShellWord(const std::string& path) {
  const std::string file = path.starts_with('-') ? "./" + path : path;
  bool plain = !file.empty();
  for (char c : file) {
    plain = plain && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      std::string_view("._/-+,%@=").find(c) != std::string_view::npos);
  }
  if (plain) return file;
  std::string shown = "'";
  for (char c : file) shown += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return shown + "'";
}

}  // namespace

std::string HostCodePageAdvice(const std::string& path, TextEncoding from) {
  if (from == TextEncoding::kUtf8) {
    return "make the file with iconv, as the README shows under \"Setting up a board\"";
  }
  // iconv drops the byte-order mark; sed gives every line one CR LF, as a Windows editor
  // may have saved either. The file is read whole into the copy before it is replaced.
  const std::size_t dot = path.rfind('.');
  const std::string copy =
      (dot != std::string::npos && path.find('/', dot) == std::string::npos ? path.substr(0, dot)
                                                                             : path) +
      ".tmp";
  return std::string("save it as code page 437, for example with: iconv -f ") +
         (from == TextEncoding::kUtf8WithMark ? "UTF-8" : "UTF-16") + " -t CP437//TRANSLIT " +
         ShellWord(path) + " >" + ShellWord(copy) + " && sed 's/\\r*$/\\r/' " + ShellWord(copy) +
         " >" + ShellWord(path) + " && rm " + ShellWord(copy);
}

std::string HostLineEndAdvice(const std::vector<std::string>& paths, LineEndFile use) {
  std::string shown;
  for (const std::string& path : paths) shown += (shown.empty() ? "" : " ") + ShellWord(path);
  // Every line ends in one CR and its LF however often this runs: LF, CR LF and CR CR LF
  // alike. The board may be writing its log meanwhile, and sed -i would lose what it
  // writes while sed renames the file: the log is read from a converted copy.
  if (use == LineEndFile::kLog) {
    return "the board may be writing it, so do not change it: give brelvik a converted copy "
           "each night, for example: sed 's/\\r*$/\\r/' " + shown + " | brelvik /dev/stdin";
  }
  return std::string(paths.size() > 1 ? "convert both with" : "convert it with") +
         ": sed -i 's/\\r*$/\\r/' " + shown;
}

namespace {

Problem ProblemOf(int error) {
  ProblemKind kind = ProblemKind::kOther;
  if (error == ENOENT) kind = ProblemKind::kNotFound;
  if (error == EEXIST) kind = ProblemKind::kExists;
  if (error == EACCES || error == EPERM) kind = ProblemKind::kDenied;
  if (error == EISDIR) kind = ProblemKind::kIsDirectory;
  if (error == EBUSY) kind = ProblemKind::kBusy;
  return {kind, std::strerror(error)};
}

FileStatus StatusOf(const struct stat& info) {
  FileStatus status;
  status.kind = S_ISREG(info.st_mode)   ? FileKind::kRegular
                : S_ISDIR(info.st_mode) ? FileKind::kDirectory
                : S_ISLNK(info.st_mode) ? FileKind::kLink
                                        : FileKind::kOther;
  status.mode = static_cast<std::uint32_t>(info.st_mode & 07777);
  status.owner = static_cast<std::uint32_t>(info.st_uid);
  status.group = static_cast<std::uint32_t>(info.st_gid);
  status.id = {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
  return status;
}

// Opens `name` in `dir`, again after a signal that was not a stop.
Fd OpenRetrying(int dir, const std::string& name, int flags, mode_t mode = 0) {
  Fd fd;
  do {
    CheckInterrupt();
    fd = Fd(::openat(dir, name.c_str(), flags | O_CLOEXEC | O_NOCTTY, mode));
  } while (!fd.IsOpen() && errno == EINTR);
  return fd;
}

// How often a FIFO that no one reads yet is tried again for a bulletin.
constexpr std::chrono::milliseconds kReaderPoll{50};

// Opens `name` in `dir` for a read or a write that may meet a FIFO or a slow device,
// without an open that blocks: a stop that came just before a blocking open would wait
// for the other end for good. The descriptor comes back non-blocking unless it is a
// regular file; its reads and writes then wait for the other end with the stop signals
// open (WaitReady). A FIFO without a reader is tried again until one comes or a stop.
Fd OpenWithoutWaiting(int dir, const std::string& name, int flags, mode_t mode = 0) {
  for (;;) {
    Fd fd = OpenRetrying(dir, name, flags | O_NONBLOCK, mode);
    if (!fd.IsOpen() && errno == ENXIO && (flags & O_ACCMODE) == O_WRONLY) {
      sigset_t stops = StopSignalSet();
      sigset_t previous;
      ::pthread_sigmask(SIG_BLOCK, &stops, &previous);
      timespec pause{0, static_cast<long>(std::chrono::nanoseconds(kReaderPoll).count())};
      if (!InterruptRequested()) ::ppoll(nullptr, 0, &pause, &previous);
      ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
      continue;
    }
    struct stat info {};
    if (fd.IsOpen() && ::fstat(fd.Get(), &info) == 0 && S_ISREG(info.st_mode)) {
      ::fcntl(fd.Get(), F_SETFL, ::fcntl(fd.Get(), F_GETFL) & ~O_NONBLOCK);
    }
    return fd;
  }
}

class FdFile : public WritableFile {
 public:
  // `slow`: a FIFO or a device, whose writes may wait for ever.
  FdFile(Fd fd, bool held, bool slow) : fd_(std::move(fd)), held_(held), slow_(slow) {
    if (slow_) ::fcntl(fd_.Get(), F_SETFL, ::fcntl(fd_.Get(), F_GETFL) | O_NONBLOCK);
  }

  Result<void> Write(const char* data, std::size_t size) override {
    std::size_t done = 0;
    while (done < size) {
      if (slow_ && !WaitForRoom()) return {};
      ssize_t wrote = ::write(fd_.Get(), data + done, size - done);
      if (wrote < 0) {
        if (errno == EINTR || errno == EAGAIN) continue;
        return ProblemOf(errno);
      }
      if (wrote == 0) return ProblemOf(ENOSPC);
      done += static_cast<std::size_t>(wrote);
    }
    return {};
  }

  Result<void> Sync() override {
    if (::fsync(fd_.Get()) != 0) return ProblemOf(errno);
    return {};
  }

  Result<void> Close() override {
    // Its lock stays held until this goes: a run that cleans up sees it in use.
    if (held_) lock_ = Fd(::dup(fd_.Get()));
    if (::close(fd_.Release()) != 0 && errno != EINTR) return ProblemOf(errno);
    return {};
  }

  bool TakeOwnerAndMode(const FileStatus& old) override {
    // Owner first: a change of owner clears set-user-ID bits that the mode then restores.
    // A group we are not in leaves ours.
    int refused = ::geteuid() == 0 ? ::fchown(fd_.Get(), old.owner, old.group)
                                   : ::fchown(fd_.Get(), static_cast<uid_t>(-1), old.group);
    refused |= ::fchmod(fd_.Get(), old.mode & 07777);
    static_cast<void>(refused);
    // What the file has, whoever gave it (a set-group-ID directory, a file system that
    // gives every file one group).
    struct stat made {};
    return ::fstat(fd_.Get(), &made) != 0 || made.st_gid == old.group;
  }

 private:
  // Until the reader makes room. Once a stop has come, what is being written gets as
  // long as the console's last words, and the rest is dropped (false): a reader that
  // takes nothing cannot keep the run from ending, and a FIFO keeps nothing old to
  // protect. The writer notices the stop before its next line.
  bool WaitForRoom() {
    if (!InterruptRequested() && WaitReady(fd_.Get(), POLLOUT)) return true;
    if (!grace_) grace_ = std::chrono::steady_clock::now() + kStopGrace;
    return WaitReadyUntil(fd_.Get(), POLLOUT, *grace_);
  }

  Fd fd_;
  bool held_;
  bool slow_;
  Fd lock_;
  std::optional<std::chrono::steady_clock::time_point> grace_;
};

class FdLock : public FileLock {
 public:
  FdLock(Fd fd, FileId id) : FileLock(id), fd_(std::move(fd)) {}

 private:
  Fd fd_;
};

// A directory held open. On Linux only as a place in the tree (O_PATH): walking through
// needs search permission alone, as a path lookup does.
class FdDirectory : public Directory {
 public:
  explicit FdDirectory(Fd fd) : fd_(std::move(fd)) {}
  int Get() const { return fd_.Get(); }

 private:
  Fd fd_;
};

#ifdef O_PATH
constexpr int kPlaceOnly = O_PATH;
#else
constexpr int kPlaceOnly = O_RDONLY;
#endif
constexpr int kDirectoryFlags = kPlaceOnly | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

int FdOf(Directory& dir) { return static_cast<FdDirectory&>(dir).Get(); }

// `dir` opened again for what a place-only descriptor cannot do: list it, sync it.
Fd Readable(Directory& dir) {
  return Fd(::openat(FdOf(dir), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

constexpr const char* kAccessAcl = "system.posix_acl_access";

// The attribute's form: a version (2), then entries of a tag, the rights and an id, each
// little-endian whatever the processor.
std::optional<std::vector<AclEntry>> ParseAccessAcl(const unsigned char* bytes, std::size_t size) {
  auto number = [bytes](std::size_t at, int width) {
    std::uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i) value = (value << 8) | bytes[at + static_cast<std::size_t>(i)];
    return value;
  };
  if (size < 4 || (size - 4) % 8 != 0 || number(0, 4) != 2) return std::nullopt;
  std::vector<AclEntry> entries;
  for (std::size_t at = 4; at < size; at += 8) {
    entries.push_back({static_cast<AclTag>(number(at, 2)), static_cast<std::uint16_t>(number(at + 2, 2)),
                       number(at + 4, 4)});
  }
  return entries;
}

// The access ACL of `name` in `dir` (a link not followed), or of `dir` itself when
// `name` is empty: none where the file has none or its file system keeps none. A
// place-only descriptor cannot be asked, so a named entry is asked through the kernel's
// link for its directory, and a directory held so through one opened to read it.
Result<std::vector<AclEntry>> AccessAclAt(int dir, const std::string& name) {
  std::vector<unsigned char> buffer(4 + 8 * 32);
  const std::string through = "/proc/self/fd/" + std::to_string(dir) + "/" + name;
  Fd readable;
  for (;;) {
    ssize_t got;
    if (!name.empty()) {
      got = ::lgetxattr(through.c_str(), kAccessAcl, buffer.data(), buffer.size());
    } else {
      got = ::fgetxattr(readable.IsOpen() ? readable.Get() : dir, kAccessAcl, buffer.data(),
                        buffer.size());
      if (got < 0 && errno == EBADF && !readable.IsOpen()) {
        readable = Fd(::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!readable.IsOpen()) return ProblemOf(errno);
        continue;
      }
    }
    if (got >= 0) {
      auto entries = ParseAccessAcl(buffer.data(), static_cast<std::size_t>(got));
      if (!entries) return Problem{ProblemKind::kOther, "its access ACL is not one this host writes"};
      return *entries;
    }
    if (errno == ERANGE && buffer.size() < 65536) {
      buffer.resize(65536);
      continue;
    }
    if (errno == ENODATA || errno == ENOTSUP || errno == EOPNOTSUPP) return std::vector<AclEntry>();
    return ProblemOf(errno);
  }
}

// The entry `name` in `dir` (a link not followed), or `dir` itself when `name` is empty,
// as the descriptor says: its names, whether it is mounted on its own and, for a run as
// root, its access ACL.
Result<FileStatus> FullStatusAt(int dir, const std::string& name) {
  const int flags = AT_SYMLINK_NOFOLLOW | (name.empty() ? AT_EMPTY_PATH : 0);
  struct statx extended {};
  struct stat info {};
  bool mount_root = false;
  if (::statx(dir, name.c_str(), flags, STATX_BASIC_STATS, &extended) == 0) {
    info.st_mode = extended.stx_mode;
    info.st_uid = extended.stx_uid;
    info.st_gid = extended.stx_gid;
    info.st_dev = makedev(extended.stx_dev_major, extended.stx_dev_minor);
    info.st_ino = extended.stx_ino;
    info.st_nlink = extended.stx_nlink;
    mount_root = (extended.stx_attributes_mask & extended.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
  } else if (errno != ENOSYS || ::fstatat(dir, name.c_str(), &info, flags) != 0) {
    return ProblemOf(errno);
  }
  FileStatus status = StatusOf(info);
  status.links = static_cast<std::uint64_t>(info.st_nlink);
  status.mount_root = mount_root;
  if (::geteuid() == 0 && status.kind != FileKind::kLink) {
    Result<std::vector<AclEntry>> acl = AccessAclAt(dir, name);
    if (!acl) return acl.problem();
    status.acl = std::move(*acl);
  }
  return status;
}

Result<FileStatus> StatusOfFd(int fd) { return FullStatusAt(fd, ""); }


}  // namespace

Result<FileStatus> DiskFileSystem::EntryStatus(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return ProblemOf(errno);
  return StatusOf(info);
}

namespace {

Result<std::vector<std::string>> ListStream(DIR* opened) {
  DirStream stream(opened);
  if (!stream) return ProblemOf(errno);
  std::vector<std::string> names;
  for (;;) {
    errno = 0;  // readdir gives null both at the end and on an error
    const dirent* entry = ::readdir(stream.get());
    if (entry == nullptr) {
      if (errno != 0) return ProblemOf(errno);
      return names;
    }
    names.emplace_back(entry->d_name);
  }
}

}  // namespace

Result<std::vector<std::string>> DiskFileSystem::ListDirectory(Directory& dir) {
  Fd readable = Readable(dir);
  if (!readable.IsOpen()) return ProblemOf(errno);
  DIR* stream = ::fdopendir(readable.Get());
  if (stream != nullptr) readable.Release();  // the stream owns it now
  return ListStream(stream);
}

Result<std::string> DiskFileSystem::CurrentDirectory(std::string_view) {
  std::vector<char> buffer(4096);
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return ProblemOf(errno);
    buffer.resize(buffer.size() * 2);
  }
  return std::string(buffer.data());
}

namespace {

// The root of the tree, reached by climbing from the current directory: its ".." is
// itself. Not opened by the name "/", which an emulator's library prefix takes for its
// own root (qemu-user maps every absolute name that exists there).
Result<Fd> ClimbToRoot() {
  Fd at(::open(".", kDirectoryFlags));
  if (!at.IsOpen()) return ProblemOf(errno);
  struct stat here {};
  if (::fstat(at.Get(), &here) != 0) return ProblemOf(errno);
  for (int depth = 0; depth < 4096; ++depth) {
    Fd parent(::openat(at.Get(), "..", kDirectoryFlags));
    if (!parent.IsOpen()) return ProblemOf(errno);
    struct stat above {};
    if (::fstat(parent.Get(), &above) != 0) return ProblemOf(errno);
    if (above.st_dev == here.st_dev && above.st_ino == here.st_ino) return at;
    at = std::move(parent);
    here = above;
  }
  return ProblemOf(ELOOP);
}

Result<std::unique_ptr<Directory>> Held(Fd fd) {
  if (!fd.IsOpen()) return ProblemOf(errno);
  return std::unique_ptr<Directory>(std::make_unique<FdDirectory>(std::move(fd)));
}

}  // namespace

Result<WalkStart> DiskFileSystem::StartWalk(const std::string& path) {
  if (path.empty()) return ProblemOf(ENOENT);
  WalkStart start;
  for (std::size_t at = 0; at <= path.size();) {
    std::size_t slash = std::min(path.find('/', at), path.size());
    if (slash > at) start.levels.push_back(path.substr(at, slash - at));
    at = slash + 1;
  }
  if (path.starts_with('/')) {
    auto root = OpenRoot();
    if (!root) return root.problem();
    start.dir = std::move(*root);
    start.dir_path = "/";
    return start;
  }
  auto here = Held(Fd(::open(".", kDirectoryFlags)));
  if (!here) return here.problem();
  start.dir = std::move(*here);
  Result<std::string> named = CurrentDirectory();
  start.dir_path = named && named->starts_with('/') ? *named : "/";
  if (!start.dir_path.ends_with('/')) start.dir_path += '/';
  start.relative = true;
  return start;
}

Result<std::unique_ptr<Directory>> DiskFileSystem::OpenRoot() {
  Result<Fd> root = ClimbToRoot();
  if (!root) return root.problem();
  return Held(std::move(*root));
}

Result<std::unique_ptr<Directory>> DiskFileSystem::OpenParent(Directory& dir) {
  return Held(Fd(::openat(FdOf(dir), "..", kDirectoryFlags)));
}

Result<std::unique_ptr<Directory>> DiskFileSystem::OpenDirectoryAt(Directory& dir,
                                                                   const std::string& name) {
  return Held(Fd(::openat(FdOf(dir), name.c_str(), kDirectoryFlags)));
}

Result<FileStatus> DiskFileSystem::StatusAt(Directory& dir, const std::string& name) {
  return FullStatusAt(FdOf(dir), name);
}

Result<std::string> DiskFileSystem::ReadLinkAt(Directory& dir, const std::string& name) {
  std::vector<char> target(256);
  ssize_t length;
  while ((length = ::readlinkat(FdOf(dir), name.c_str(), target.data(), target.size())) >= 0 &&
         static_cast<std::size_t>(length) == target.size()) {
    target.resize(target.size() * 2);
  }
  if (length < 0) return ProblemOf(errno);
  if (length == 0) return ProblemOf(ENOENT);  // as the kernel takes an empty target
  return std::string(target.data(), static_cast<std::size_t>(length));
}

// The kernel's links for open files live under /proc/PID/fd (and /proc/self).
bool DiskFileSystem::HoldsKernelLinks(const std::string& dir_path) const {
  return dir_path.starts_with("/proc/");
}

Result<FileStatus> DiskFileSystem::KernelLinkTargetAt(Directory& dir, const std::string& name) {
  struct stat info {};
  if (::fstatat(FdOf(dir), name.c_str(), &info, 0) != 0) return ProblemOf(errno);
  FileStatus status = StatusOf(info);
  status.links = static_cast<std::uint64_t>(info.st_nlink);
  return status;
}

Result<OpenedFile> DiskFileSystem::OpenForReading(const Place& place,
                                                  const std::string& description) {
  Fd fd = OpenWithoutWaiting(FdOf(*place.dir), place.name,
                             O_RDONLY | (place.kernel_link ? 0 : O_NOFOLLOW));
  if (!fd.IsOpen()) return ProblemOf(errno);
  Result<FileStatus> status = StatusOfFd(fd.Get());
  if (!status) return status.problem();
  if (status->kind == FileKind::kDirectory) return ProblemOf(EISDIR);
  const bool slow = status->kind != FileKind::kRegular;
  return OpenedFile{std::make_unique<FdSource>(std::move(fd), slow, description), *status};
}

Result<std::unique_ptr<WritableFile>> DiskFileSystem::CreateNew(Directory& dir,
                                                                const std::string& name,
                                                                std::uint32_t mode) {
  Fd fd = OpenRetrying(FdOf(dir), name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW,
                       static_cast<mode_t>(mode));
  if (!fd.IsOpen()) return ProblemOf(errno);
  // Held for the run: another run removes only the files nobody holds. One that took
  // this file for a leftover before the lock has it, or has removed it: the name is
  // taken as far as the caller goes.
  struct stat info {};
  if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return ProblemOf(EEXIST);  // else no locks here: none held
  } else if (::fstat(fd.Get(), &info) == 0 && info.st_nlink == 0) {
    return ProblemOf(EEXIST);
  }
  return std::unique_ptr<WritableFile>(std::make_unique<FdFile>(std::move(fd), true, false));
}

Result<std::unique_ptr<WritableFile>> DiskFileSystem::OpenInPlace(const Place& place) {
  Fd fd = OpenWithoutWaiting(FdOf(*place.dir), place.name,
                             O_WRONLY | O_CREAT | O_TRUNC | (place.kernel_link ? 0 : O_NOFOLLOW),
                             0666);
  if (!fd.IsOpen()) return ProblemOf(errno);
  Result<FileStatus> status = StatusOfFd(fd.Get());
  const bool slow = status && status->kind != FileKind::kRegular;
  return std::unique_ptr<WritableFile>(std::make_unique<FdFile>(std::move(fd), false, slow));
}

Result<void> DiskFileSystem::SyncDirectory(Directory& dir) {
  Fd fd = Readable(dir);
  if (!fd.IsOpen() || ::fsync(fd.Get()) == 0) return {};
  const int error = errno;
  // A file system that cannot sync a directory still has the file.
  if (error == EINVAL || error == ENOTSUP || error == EOPNOTSUPP || error == EROFS ||
      error == EBADF || error == EINTR) {
    return {};
  }
  return ProblemOf(error);
}

Result<void> DiskFileSystem::Rename(Directory& dir, const std::string& from, const std::string& to) {
  if (::renameat(FdOf(dir), from.c_str(), FdOf(dir), to.c_str()) != 0) return ProblemOf(errno);
  return {};
}

Result<void> DiskFileSystem::Remove(Directory& dir, const std::string& name) {
  if (::unlinkat(FdOf(dir), name.c_str(), 0) != 0) return ProblemOf(errno);
  return {};
}

Result<std::unique_ptr<FileLock>> DiskFileSystem::LockIfFree(Directory& dir,
                                                             const std::string& name) {
  const int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  Fd fd(::openat(FdOf(dir), name.c_str(), O_RDONLY | flags));
  if (!fd.IsOpen() && errno == EACCES) fd = Fd(::openat(FdOf(dir), name.c_str(), O_WRONLY | flags));
  if (!fd.IsOpen()) return ProblemOf(errno);
  struct stat held {};
  if (::fstat(fd.Get(), &held) != 0) return ProblemOf(errno);
  if (!S_ISREG(held.st_mode)) return ProblemOf(EINVAL);
  if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) return ProblemOf(errno);
  FileId id{static_cast<std::uint64_t>(held.st_dev), static_cast<std::uint64_t>(held.st_ino)};
  return std::unique_ptr<FileLock>(std::make_unique<FdLock>(std::move(fd), id));
}

Result<void> DiskFileSystem::CheckWritable(Directory& dir, const std::string& name,
                                           FileKind kind) {
  if (kind == FileKind::kDirectory) return ProblemOf(EISDIR);
  // Real and effective ids are the same for us, so this asks what open() would.
  if (::faccessat(FdOf(dir), name.c_str(), W_OK, 0) != 0) return ProblemOf(errno);
  return {};
}

std::uint32_t DiskFileSystem::User() const { return static_cast<std::uint32_t>(::geteuid()); }

std::string DiskFileSystem::UserName(std::uint32_t user) const {
  std::string text = "user " + std::to_string(user);
  if (const passwd* entry = ::getpwuid(static_cast<uid_t>(user))) {
    text += std::string(" (") + entry->pw_name + ")";
  }
  return text;
}

std::string DiskFileSystem::GroupName(std::uint32_t group) const {
  std::string text = "group " + std::to_string(group);
  if (const ::group* entry = ::getgrgid(static_cast<gid_t>(group))) {
    text += std::string(" (") + entry->gr_name + ")";
  }
  return text;
}

bool DiskFileSystem::OnlyRootIn(std::uint32_t group) const {
  std::vector<std::string> members;
  if (const ::group* entry = ::getgrgid(static_cast<gid_t>(group))) {
    for (char* const* member = entry->gr_mem; *member != nullptr; ++member) members.emplace_back(*member);
  }
  for (const std::string& member : members) {
    const passwd* user = ::getpwnam(member.c_str());
    if (user == nullptr || user->pw_uid != 0) return false;
  }
  bool alone = true;
  ::setpwent();
  while (const passwd* user = ::getpwent()) {
    if (user->pw_gid == static_cast<gid_t>(group) && user->pw_uid != 0) {
      alone = false;
      break;
    }
  }
  ::endpwent();
  return alone;
}

NameHost DiskFileSystem::Spelling() const { return NameHost::kPosix; }

}  // namespace brelvik
