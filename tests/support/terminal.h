#pragma once
// The built program under a pseudo-terminal, as a sysop starts it by hand: standard
// output and error the terminal, standard input the terminal or /dev/null. Every wait
// has a deadline; a child still running at the end is killed, so no test leaves one.
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/wait.h"

namespace brelvik::testing {

class ProgramOnTerminal {
 public:
  ProgramOnTerminal(const std::filesystem::path& dir, const std::vector<std::string>& args,
                    bool input_terminal);
  ~ProgramOnTerminal();
  ProgramOnTerminal(const ProgramOnTerminal&) = delete;
  ProgramOnTerminal& operator=(const ProgramOnTerminal&) = delete;

  pid_t Pid() const { return pid_; }
  int Master() const { return master_; }
  // All the program sent to the terminal so far.
  const std::string& Shown() const { return shown_; }

  // Reads what the terminal is sent until `text` is among it.
  bool WaitFor(std::string_view text, const Deadline& deadline = Deadline());
  // Reads to the end and reaps the program: its exit status (128 + a signal that
  // ended it), or -1 when it was still running at the deadline and had to be killed.
  int Wait(const Deadline& deadline = Deadline());

 private:
  pid_t pid_ = -1;
  int master_ = -1;
  std::string shown_;
};

}  // namespace brelvik::testing
