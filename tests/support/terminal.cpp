/*
 * Starts the built program on a new pseudo-terminal and follows it through the master descriptor.
 * WaitFor and Wait append to the same text, so output read by an earlier call still counts in a
 * later one.
 */
#include "support/terminal.h"

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include "support/process.h"

namespace brelvik::testing {

ProgramOnTerminal::ProgramOnTerminal(const std::filesystem::path& dir,
                                     const std::vector<std::string>& args, bool input_terminal) {
  pid_ = ::forkpty(&master_, nullptr, nullptr, nullptr);
  if (pid_ < 0) {
    // A container or chroot without its own devpts has no terminal to give.
    throw std::runtime_error(std::string("forkpty failed: ") + std::strerror(errno) +
                             ": this test runs the program on a pseudo-terminal, which needs "
                             "/dev/pts mounted (devpts) and /dev/ptmx");
  }
  if (pid_ == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    // forkpty has already put the terminal on all three standard streams, so only input needs
    // replacing.
    if (!input_terminal) {
      int null = ::open("/dev/null", O_RDONLY);
      ::dup2(null, 0);
    }
    ExecProgram(BRELVIK_EXE, args);
  }
}

ProgramOnTerminal::~ProgramOnTerminal() {
  if (pid_ > 0) KillAndReap(pid_);
  if (master_ >= 0) ::close(master_);
}

bool ProgramOnTerminal::WaitFor(std::string_view text, const Deadline& deadline) {
  return ReadUntil(master_, shown_, text, deadline);
}

// Call it at most once: afterwards pid_ is -1, which waitpid and kill take to mean many processes.
int ProgramOnTerminal::Wait(const Deadline& deadline) {
  // The terminal closes when the program ends; what it sent before stays readable.
  ReadUntilClosed(master_, shown_, deadline);
  int status = WaitForExit(pid_, deadline);
  if (status < 0) KillAndReap(pid_);
  // Keeps the destructor from killing a reaped pid that the system may have given to another
  // process.
  pid_ = -1;
  return status;
}

}  // namespace brelvik::testing
