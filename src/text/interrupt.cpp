/*
 * Holds the noted signal and throws it as Interrupted, keeping failure.h out of interrupt.h.
 */
#include "text/interrupt.h"

#include "text/failure.h"

namespace brelvik {

namespace detail {
std::atomic<int> interrupt_signal{0};
}

void ThrowInterrupted() { throw Interrupted(InterruptSignal()); }

}  // namespace brelvik
