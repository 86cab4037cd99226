#pragma once
// Ctrl-C is the program's Ctrl-Break: the host's handler only notes it, and the run acts
// on it between steps and before every line read from the log or written to a bulletin.
// The flag is the one piece of mutable state outside the run: a signal handler (POSIX)
// or the console's control thread (Windows) sets it.
#include <atomic>

namespace brelvik {

namespace detail {
extern std::atomic<bool> interrupt_flag;
static_assert(std::atomic<bool>::is_always_lock_free, "a signal handler must be able to set it");
}  // namespace detail

inline bool InterruptRequested() { return detail::interrupt_flag.load(std::memory_order_relaxed); }

[[noreturn]] void ThrowInterrupted();

// Throws Interrupted when Ctrl-C has come.
inline void CheckInterrupt() {
  if (InterruptRequested()) ThrowInterrupted();
}

// Notes Ctrl-C (the host's handler), or forgets it (a test that raised one).
inline void NoteInterrupt() { detail::interrupt_flag.store(true, std::memory_order_relaxed); }
inline void ForgetInterrupt() { detail::interrupt_flag.store(false, std::memory_order_relaxed); }

}  // namespace brelvik
