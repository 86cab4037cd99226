/*
 * Defines the one flag that the handler and the tests set, and the throw behind CheckInterrupt.
 */
#include "run/interrupt.h"

#include "run/failure.h"

namespace brelvik {

namespace detail {
volatile std::sig_atomic_t interrupt_flag = 0;
}

void ThrowInterrupted() { throw Interrupted(); }

void RequestInterruptForTest() { detail::interrupt_flag = 1; }
void ClearInterruptForTest() { detail::interrupt_flag = 0; }

}  // namespace brelvik
