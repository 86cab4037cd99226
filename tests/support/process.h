#pragma once
// Starting a program from a test: the built one in a board's folder (RunProgram), or any
// other command a child can exec (RunChild). Standard input is /dev/null and both outputs
// are captured in files, so neither stream can block the other; every run has a deadline.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace brelvik::testing {

struct ProgramResult {
  int status = -1;
  std::string out;
  std::string err;
};

struct ChildLimits {
  long long file_size_limit = -1;  // RLIMIT_FSIZE in bytes, -1 for none
  bool drop_root = false;          // run as nobody when started as root, so modes count
  std::string program;             // a copy of the program to run; empty for the built one
                                   // (on Windows, any program: cmd.exe for a batch file)
  std::vector<std::string> environment;  // NAME=VALUE, added to the child's
  int input = -1;  // a descriptor for the child's standard input, /dev/null when none
};

// Runs the built program in `dir` with these arguments.
// A run that outlives its deadline (support/wait.h) is killed and reported as status -1.
ProgramResult RunProgram(const std::filesystem::path& dir, const std::vector<std::string>& args,
                         const ChildLimits& limits = {});

#if !defined(_WIN32)
// In a forked child: replaces it with `program` (the built one, or a copy) and these
// arguments, through the emulator when it was built for another machine.
[[noreturn]] void ExecProgram(const std::string& program, const std::vector<std::string>& args);

// Forks a child in `dir` with its standard streams set up as above, and calls `exec` in
// it, which must end in an exec or _exit: only async-signal-safe calls, so whatever it
// needs is made before. Status as a shell shows it (126: no such `dir`), or -1 for a
// child killed at the deadline.
ProgramResult RunChild(const std::filesystem::path& dir, const std::function<void()>& exec);
#endif

}  // namespace brelvik::testing
