#pragma once
// A temporary directory that tests make their small world in, removed afterwards. Its
// name is short enough to be a valid 8.3 level, so absolute names can point into it.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace brelvik::testing {

class TempDir {
 public:
  TempDir();  // in the system's temporary directory
  explicit TempDir(const std::filesystem::path& parent);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  std::filesystem::path Write(std::string_view name, std::string_view bytes) const;
  std::string Read(std::string_view name) const;
  bool Exists(std::string_view name) const;

 private:
  std::filesystem::path path_;
};

// A place for a TempDir whose whole path obeys the board's name rules (8.3 levels), so
// that a test can write an absolute board name into it: the system's temporary
// directory, else /tmp; empty when neither does.
std::filesystem::path TempParentForAbsoluteNames();

// Runs `body` with the process's current directory set to `dir`.
class InDirectory {
 public:
  explicit InDirectory(const std::filesystem::path& dir);
  ~InDirectory();

 private:
  std::filesystem::path saved_;
};

std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, std::string_view bytes);

// A readable picture of bytes around the first difference, for failure messages.
std::string DescribeDifference(std::string_view expected, std::string_view actual);

struct ProgramResult {
  int status = -1;
  std::string out;
  std::string err;
};

struct ChildLimits {
  long long file_size_limit = -1;  // RLIMIT_FSIZE in bytes, -1 for none
  bool drop_root = false;          // run as nobody when started as root, so modes count
  std::string program;             // a copy of the program to run; empty for the built one
  std::vector<std::string> environment;  // NAME=VALUE, added to the child's
};

// Runs the built program in `dir` with these arguments, standard input from /dev/null.
// A run that outlives its deadline (support/wait.h) is killed and reported as status -1.
ProgramResult RunProgram(const std::filesystem::path& dir, const std::vector<std::string>& args,
                         const ChildLimits& limits = {});

#if !defined(_WIN32)
// In a forked child: replaces it with `program` (the built one, or a copy) and these
// arguments, through the emulator when it was built for another machine.
[[noreturn]] void ExecProgram(const std::string& program, const std::vector<std::string>& args);
#endif

}  // namespace brelvik::testing
