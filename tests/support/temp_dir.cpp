#include "support/temp_dir.h"

#include "board/file_names.h"

#if !defined(_WIN32)
#include "support/other_user.h"
#include "support/wait.h"
#endif

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "brelvik_emulator.h"

namespace brelvik::testing {

namespace fs = std::filesystem;

TempDir::TempDir() : TempDir(fs::temp_directory_path()) {}

TempDir::TempDir(const fs::path& parent) {
#if defined(_WIN32)
  static unsigned counter = 0;
  for (;;) {
    std::string name = "b" + std::to_string((::GetCurrentProcessId() * 131 + ++counter) % 1000000);
    path_ = parent / name;
    if (fs::create_directory(path_)) break;
  }
#else
  std::string pattern = (parent / "bXXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
#endif
}

TempDir::~TempDir() {
  std::error_code ignored;
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(path_, ignored);
}

fs::path TempDir::Write(std::string_view name, std::string_view bytes) const {
  fs::path file = path_ / name;
  WriteFile(file, bytes);
  return file;
}

std::string TempDir::Read(std::string_view name) const { return ReadFile(path_ / name); }

bool TempDir::Exists(std::string_view name) const { return fs::exists(path_ / name); }

fs::path TempParentForAbsoluteNames() {
  for (const fs::path& parent : {fs::temp_directory_path(), fs::path("/tmp")}) {
    std::error_code error;
    if (!fs::is_directory(parent, error)) continue;
    // A TempDir's own name and a few levels below it fit the rules by design.
    std::string name = "c:" + (parent / "bxxxxxx" / "bbs" / "logs" / "activity.log").string();
    if (NormalizeFileName(name).ok()) return parent;
  }
  return {};
}

InDirectory::InDirectory(const fs::path& dir) : saved_(fs::current_path()) {
  fs::current_path(dir);
}
InDirectory::~InDirectory() { fs::current_path(saved_); }

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

namespace {
std::string HexDump(std::string_view bytes, std::size_t from, std::size_t to) {
  std::ostringstream out;
  char cell[24];
  for (std::size_t row = from & ~std::size_t{15}; row < to; row += 16) {
    std::snprintf(cell, sizeof cell, "%06zx", row);
    out << cell << ' ';
    for (std::size_t i = row; i < row + 16; ++i) {
      if (i < bytes.size() && i < to) {
        std::snprintf(cell, sizeof cell, " %02x", static_cast<unsigned char>(bytes[i]));
        out << cell;
      } else {
        out << "   ";
      }
    }
    out << "  ";
    for (std::size_t i = row; i < row + 16 && i < bytes.size() && i < to; ++i) {
      unsigned char c = static_cast<unsigned char>(bytes[i]);
      out << (c >= 0x20 && c < 0x7f ? static_cast<char>(c) : '.');
    }
    out << '\n';
  }
  return out.str();
}
}  // namespace

std::string DescribeDifference(std::string_view expected, std::string_view actual) {
  std::size_t at = 0;
  while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) ++at;
  if (at == expected.size() && at == actual.size()) return "identical";
  std::size_t from = at > 32 ? at - 32 : 0;
  std::ostringstream out;
  out << "first difference at byte " << at << " (expected " << expected.size()
      << " bytes, got " << actual.size() << ")\nexpected:\n"
      << HexDump(expected, from, std::min(expected.size(), at + 48)) << "actual:\n"
      << HexDump(actual, from, std::min(actual.size(), at + 48));
  return out.str();
}

#if defined(_WIN32)
ProgramResult RunProgram(const fs::path& dir, const std::vector<std::string>& args,
                         const ChildLimits&) {
  TempDir capture;
  fs::path out_path = capture.Path() / "out";
  fs::path err_path = capture.Path() / "err";
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  auto open = [&](const fs::path& path, DWORD access, DWORD disposition) {
    return ::CreateFileA(path.string().c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                         disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  };
  HANDLE in = open("NUL", GENERIC_READ, OPEN_EXISTING);
  HANDLE out = open(out_path, GENERIC_WRITE, CREATE_ALWAYS);
  HANDLE err = open(err_path, GENERIC_WRITE, CREATE_ALWAYS);
  std::string command = "\"" + std::string(BRELVIK_EXE) + "\"";
  for (const std::string& arg : args) command += " " + arg;
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION process{};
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
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  ::execvp(argv[0], argv.data());
  ::_exit(127);
}

ProgramResult RunProgram(const fs::path& dir, const std::vector<std::string>& args,
                         const ChildLimits& limits) {
  // Output goes through files, so neither stream can block the other.
  TempDir capture;
  fs::path out_path = capture.Path() / "out";
  fs::path err_path = capture.Path() / "err";
  const OtherUser nobody = Nobody();
  // Made before the fork: a child of a test with threads may not allocate.
  std::vector<std::string> variables = limits.environment;
  std::vector<char*> environment;
  for (char** variable = environ; *variable != nullptr; ++variable) environment.push_back(*variable);
  for (std::string& variable : variables) environment.push_back(variable.data());
  environment.push_back(nullptr);
  pid_t child = ::fork();
  if (child == 0) {
    if (!limits.environment.empty()) environ = environment.data();
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    int in = ::open("/dev/null", O_RDONLY);
    int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    if (limits.file_size_limit >= 0) {
      rlimit limit{static_cast<rlim_t>(limits.file_size_limit),
                   static_cast<rlim_t>(limits.file_size_limit)};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(125);
    }
    if (limits.drop_root && ::geteuid() == 0 && !BecomeUser(nobody)) ::_exit(125);
    ExecProgram(limits.program.empty() ? BRELVIK_EXE : limits.program, args);
  }
  // A program that hangs fails its test rather than holding up the whole run.
  ProgramResult result;
  result.status = WaitForExit(child, Deadline());
  if (result.status < 0) KillAndReap(child);
  result.out = Drain(::open(out_path.c_str(), O_RDONLY));
  result.err = Drain(::open(err_path.c_str(), O_RDONLY));
  return result;
}

#endif

}  // namespace brelvik::testing
