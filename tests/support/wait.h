#pragma once
// Waiting for what the program does, never for a length of time. Each wait ends at the
// event it waits for or at a deadline; the caller then fails saying what did not happen.
// A deadline is generous (a slow emulator, valgrind, a loaded machine) because a wait
// that succeeds returns at once: it costs nothing when all is well.
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#if !defined(_WIN32)
#include <sys/types.h>
#endif

namespace brelvik::testing {

inline constexpr std::chrono::milliseconds kPatience{30'000};

class Deadline {
 public:
  explicit Deadline(std::chrono::milliseconds within = kPatience);
  bool Passed() const;
  int MillisecondsLeft() const;  // 0 once passed, for poll()

 private:
  std::chrono::steady_clock::time_point at_;
};

// Checks `condition` until it holds (true) or the deadline passes (false). For states
// that give no event to wait on; the checks start fast and back off to 10 ms apart.
bool WaitUntil(const std::function<bool()>& condition, const Deadline& deadline);

#if !defined(_WIN32)
// Opens a FIFO for writing once something has opened it for reading: -1 when nothing did
// by the deadline, where a plain open would block for ever. The descriptor it returns
// blocks as usual.
int OpenFifoForWriting(const std::filesystem::path& fifo, const Deadline& deadline);

// Reads `fd` into `seen` until `text` is in it (true), the other end closes, or the
// deadline passes (false). `fd` may be blocking or not.
bool ReadUntil(int fd, std::string& seen, std::string_view text, const Deadline& deadline);

// Reads `fd` into `seen` until the other end closes (true) or the deadline passes.
bool ReadUntilClosed(int fd, std::string& seen, const Deadline& deadline);

// Waits for a child to end and reaps it: its status as a shell shows it (128 + the
// signal for a child killed by one), or -1 when it is still running at the deadline.
int WaitForExit(pid_t child, const Deadline& deadline);

// Ends a child that outlived its deadline, so a failing test does not leave it behind.
void KillAndReap(pid_t child);

// Whether a process is asleep in the kernel (state S in /proc): with a pipe that it has
// drained or filled, that it is blocked reading or writing it.
bool IsAsleep(pid_t pid);

// Waits until the program on the far side of a pseudo-terminal has turned off the line
// discipline's echo and line editing, as a key wait does before it reads.
bool WaitUntilRaw(int terminal_master, const Deadline& deadline);
#endif

}  // namespace brelvik::testing
