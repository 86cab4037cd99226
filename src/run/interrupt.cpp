#include "run/interrupt.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include "run/failure.h"

namespace brelvik {

namespace detail {
volatile std::sig_atomic_t interrupt_flag = 0;
}

namespace {
// The self-pipe: written by the handler, polled beside a slow device.
int wake_pipe[2] = {-1, -1};

extern "C" void OnInterrupt(int) {
  detail::interrupt_flag = 1;
  if (wake_pipe[1] >= 0) {
    char byte = 1;
    [[maybe_unused]] auto written = ::write(wake_pipe[1], &byte, 1);
  }
}
}  // namespace

void ArmInterrupt() {
  if (wake_pipe[0] < 0 && ::pipe(wake_pipe) == 0) {
    for (int fd : wake_pipe) {
      ::fcntl(fd, F_SETFD, FD_CLOEXEC);
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
  }
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  ::sigaction(SIGINT, &action, nullptr);
}

void ThrowInterrupted() { throw Interrupted(); }

int InterruptWakeFd() { return wake_pipe[0]; }

void RequestInterruptForTest() { detail::interrupt_flag = 1; }
void ClearInterruptForTest() { detail::interrupt_flag = 0; }

}  // namespace brelvik
