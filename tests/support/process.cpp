/*
 * Runs a command to its end in a given directory and returns its exit status with what it wrote.
 * On POSIX, RunProgram prepares strings and environment in the parent, then hands RunChild a
 * callback that applies the limits in the forked child and finishes in ExecProgram. RunChild does
 * the forking, the redirection and the wait, and reads the two output files once the child is
 * gone. The Windows variant does all of this in one function.
 */
#include "support/process.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include "support/other_user.h"
#include "support/wait.h"
#endif

#include "brelvik_emulator.h"
#include "support/temp_dir.h"

namespace brelvik::testing {

namespace fs = std::filesystem;

#if defined(_WIN32)
ProgramResult RunProgram(const fs::path& dir, const std::vector<std::string>& args,
                         const ChildLimits& limits) {
  TempDir capture;
  fs::path out_path = capture.Path() / "out";
  fs::path err_path = capture.Path() / "err";
  // The child can use these handles only because they are inheritable and CreateProcessA is told
  // to pass such handles on.
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  auto open = [&](const fs::path& path, DWORD access, DWORD disposition) {
    return ::CreateFileA(path.string().c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                         disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  };
  HANDLE in = open("NUL", GENERIC_READ, OPEN_EXISTING);
  HANDLE out = open(out_path, GENERIC_WRITE, CREATE_ALWAYS);
  HANDLE err = open(err_path, GENERIC_WRITE, CREATE_ALWAYS);
  std::string command =
      "\"" + (limits.program.empty() ? std::string(BRELVIK_EXE) : limits.program) + "\"";
  for (const std::string& arg : args) command += " " + arg;
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION process{};
  // If the process cannot be started, status stays -1 and both outputs are empty.
  ProgramResult result;
  std::string cwd = dir.string();
  if (::CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, cwd.c_str(),
                       &startup, &process)) {
    ::WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    ::GetExitCodeProcess(process.hProcess, &code);
    result.status = static_cast<int>(code);
    ::CloseHandle(process.hProcess);
    ::CloseHandle(process.hThread);
  }
  ::CloseHandle(in);
  ::CloseHandle(out);
  ::CloseHandle(err);
  result.out = ReadFile(out_path);
  result.err = ReadFile(err_path);
  return result;
}

#else
namespace {
// Closes fd itself. A failed open may be passed straight in: read then fails on -1 and the text is
// empty, as when the child left with 126 before creating its files.
std::string Drain(int fd) {
  std::string text;
  char chunk[4096];
  ssize_t got;
  while ((got = ::read(fd, chunk, sizeof chunk)) > 0) text.append(chunk, static_cast<std::size_t>(got));
  ::close(fd);
  return text;
}
}  // namespace

void ExecProgram(const std::string& program, const std::vector<std::string>& args) {
  std::vector<std::string> words = {BRELVIK_EMULATOR};
  words.push_back(program);
  words.insert(words.end(), args.begin(), args.end());
  // These pointers lead into words, which must not change from here on.
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  ::execvp(argv[0], argv.data());
  ::_exit(127);
}

ProgramResult RunChild(const fs::path& dir, const std::function<void()>& exec) {
  TempDir capture;
  const std::string out_path = (capture.Path() / "out").string();
  const std::string err_path = (capture.Path() / "err").string();
  const std::string cwd = dir.string();
  pid_t child = ::fork();
  if (child == 0) {
    if (::chdir(cwd.c_str()) != 0) ::_exit(126);
    int in = ::open("/dev/null", O_RDONLY);
    int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    // Called after the redirection, so the callback can still replace standard input, and what the
    // command prints is captured.
    exec();
    ::_exit(127);
  }
  // A program that hangs fails its test rather than holding up the whole run.
  ProgramResult result;
  result.status = WaitForExit(child, Deadline());
  if (result.status < 0) KillAndReap(child);
  result.out = Drain(::open(out_path.c_str(), O_RDONLY));
  result.err = Drain(::open(err_path.c_str(), O_RDONLY));
  return result;
}

ProgramResult RunProgram(const fs::path& dir, const std::vector<std::string>& args,
                         const ChildLimits& limits) {
  const OtherUser nobody = Nobody();
  const std::string program = limits.program.empty() ? BRELVIK_EXE : limits.program;
  // Made before the fork: a child of a test with threads may not allocate.
  std::vector<std::string> variables = limits.environment;
  // Holds pointers into environ and variables, so both must stay alive until the fork. Additions
  // go last and do not remove an inherited entry of the same name.
  std::vector<char*> environment;
  for (char** variable = environ; *variable != nullptr; ++variable) environment.push_back(*variable);
  for (std::string& variable : variables) environment.push_back(variable.data());
  environment.push_back(nullptr);
  return RunChild(dir, [&] {
    if (!limits.environment.empty()) environ = environment.data();
    if (limits.input >= 0) ::dup2(limits.input, 0);
    if (limits.file_size_limit >= 0) {
      // The limit survives the exec and covers the captured output files too. A program that
      // writes past it and does not handle SIGXFSZ (25 on x86 Linux) is reported as 128 + 25 =
      // 153.
      rlimit limit{static_cast<rlim_t>(limits.file_size_limit),
                   static_cast<rlim_t>(limits.file_size_limit)};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(125);
    }
    // Comes after setrlimit, because raising a hard limit needs root. If the change of user fails,
    // the child leaves with 125 rather than run as root.
    if (limits.drop_root && ::geteuid() == 0 && !BecomeUser(nobody)) ::_exit(125);
    ExecProgram(program, args);
  });
}

#endif

}  // namespace brelvik::testing
