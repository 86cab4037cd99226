#pragma once
// Ctrl-C is the program's Ctrl-Break, and a signal that asks the process to end (SIGTERM
// from a timeout, SIGHUP from a hang-up) stops the run the same way: the host's handler
// only notes it, and the run acts on it between steps and before every line read from the
// log or written to a bulletin. The note is the one piece of mutable state outside the
// run: a signal handler (POSIX) or the console's control thread (Windows) sets it.
#include <atomic>

namespace brelvik {

// SIGINT's number on every host we build for; Ctrl-C and Ctrl-Break are noted as it.
inline constexpr int kCtrlC = 2;

namespace detail {
// The signal that asked for the stop, 0 while none has come.
extern std::atomic<int> interrupt_signal;
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler must be able to set it");
}  // namespace detail

inline bool InterruptRequested() {
  return detail::interrupt_signal.load(std::memory_order_relaxed) != 0;
}
inline int InterruptSignal() { return detail::interrupt_signal.load(std::memory_order_relaxed); }

[[noreturn]] void ThrowInterrupted();

// Throws Interrupted when a stop has been asked for.
inline void CheckInterrupt() {
  if (InterruptRequested()) ThrowInterrupted();
}

// Notes a stop (the host's handler). The first signal is the one the run reports.
inline void NoteInterrupt(int signal = kCtrlC) {
  int none = 0;
  detail::interrupt_signal.compare_exchange_strong(none, signal, std::memory_order_relaxed);
}
// Forgets it (a test that raised one).
inline void ForgetInterrupt() { detail::interrupt_signal.store(0, std::memory_order_relaxed); }

}  // namespace brelvik
