#pragma once
// Ctrl-C is the program's Ctrl-Break: the handler only notes it, and the run acts on it
// between steps and before every line read from the log or written to a bulletin.
#include <csignal>

namespace brelvik {

namespace detail {
extern volatile std::sig_atomic_t interrupt_flag;
}

inline bool InterruptRequested() { return detail::interrupt_flag != 0; }

[[noreturn]] void ThrowInterrupted();

// Throws Interrupted when Ctrl-C has come.
inline void CheckInterrupt() {
  if (InterruptRequested()) ThrowInterrupted();
}

// Notes Ctrl-C; the host's handler calls it.
inline void NoteInterrupt() { detail::interrupt_flag = 1; }

// For tests: behave as if Ctrl-C had come, or forget that it did.
void RequestInterruptForTest();
void ClearInterruptForTest();

}  // namespace brelvik
