#include "text/interrupt.h"

#include "text/failure.h"

namespace brelvik {

namespace detail {
std::atomic<bool> interrupt_flag{false};
}

void ThrowInterrupted() { throw Interrupted(); }

}  // namespace brelvik
