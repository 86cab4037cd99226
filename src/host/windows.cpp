// The Windows side of the host: Win32 files, the console (virtual-terminal sequences
// where the console takes them, the console API otherwise) and a console control
// handler for Ctrl-C and Ctrl-Break. Drive letters and case-blind names are native.
#include <windows.h>
#include <conio.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "host/console_sequences.h"
#include "host/host.h"
#include "text/failure.h"
#include "text/interrupt.h"

namespace brelvik {

namespace {

std::string ErrorText(DWORD code) {
  char* text = nullptr;
  DWORD length = ::FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<LPSTR>(&text), 0,
      nullptr);
  std::string message = length > 0 && text != nullptr ? std::string(text, length)
                                                      : "error " + std::to_string(code);
  if (text != nullptr) ::LocalFree(text);
  while (!message.empty() && (message.back() == '\r' || message.back() == '\n' ||
                              message.back() == ' ' || message.back() == '.')) {
    message.pop_back();
  }
  return message;
}

// The POSIX numbers of the signals these events stand for: the exit status is 128 + it.
constexpr int kHangUp = 1;
constexpr int kTerminate = 15;

BOOL WINAPI OnControl(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      NoteInterrupt(kCtrlC);
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      // The process ends when this returns: wait, so that the run can stop as after
      // Ctrl-C and end it first (the system's own time limit still holds).
      NoteInterrupt(event == CTRL_CLOSE_EVENT ? kHangUp : kTerminate);
      ::Sleep(INFINITE);
      return TRUE;
    default:
      return FALSE;
  }
}

bool IsDirectory(const std::string& path) {
  DWORD attributes = ::GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// A file handle with one owner, closed when the owner goes.
class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE handle) : handle_(handle) {}
  Handle(Handle&& other) noexcept : handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)) {}
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) {
      Reset();
      handle_ = std::exchange(other.handle_, INVALID_HANDLE_VALUE);
    }
    return *this;
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { Reset(); }

  HANDLE Get() const { return handle_; }
  bool IsOpen() const { return handle_ != INVALID_HANDLE_VALUE; }
  void Reset() {
    if (IsOpen()) ::CloseHandle(std::exchange(handle_, INVALID_HANDLE_VALUE));
  }
  HANDLE Release() { return std::exchange(handle_, INVALID_HANDLE_VALUE); }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

class HandleSource : public ByteSource {
 public:
  HandleSource(Handle handle, std::string description)
      : handle_(std::move(handle)), description_(std::move(description)) {}

  std::size_t Read(char* into, std::size_t size) override {
    CheckInterrupt();
    DWORD got = 0;
    DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    if (!::ReadFile(handle_.Get(), into, wanted, &got, nullptr)) {
      DWORD error = ::GetLastError();
      if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return 0;
      throw Failure("cannot read " + description_ + ": " + ErrorText(error));
    }
    CheckInterrupt();
    return got;
  }

 private:
  Handle handle_;
  std::string description_;
};

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode) != 0;
}

void WriteAll(HANDLE handle, std::string_view bytes) {
  // The console only reports progress; a closed stream must not stop the run.
  while (!bytes.empty()) {
    DWORD wrote = 0;
    if (!::WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &wrote, nullptr) ||
        wrote == 0) {
      return;
    }
    bytes.remove_prefix(wrote);
  }
}

void WriteThroughConsoleApi(HANDLE out, std::string_view bytes) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  ::GetConsoleScreenBufferInfo(out, &info);
  for (const ConsoleStep& step : InterpretConsoleBytes(bytes, info.wAttributes)) {
    switch (step.kind) {
      case ConsoleStep::Kind::kText:
        WriteAll(out, step.text);
        break;
      case ConsoleStep::Kind::kAttributes:
        ::SetConsoleTextAttribute(out, step.attributes);
        break;
      case ConsoleStep::Kind::kEraseDisplay: {
        ::GetConsoleScreenBufferInfo(out, &info);
        DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
        DWORD done = 0;
        ::FillConsoleOutputCharacterA(out, ' ', cells, COORD{0, 0}, &done);
        ::FillConsoleOutputAttribute(out, step.attributes, cells, COORD{0, 0}, &done);
        break;
      }
      case ConsoleStep::Kind::kCursor:
        ::GetConsoleScreenBufferInfo(out, &info);
        ::SetConsoleCursorPosition(out, COORD{static_cast<SHORT>(step.column - 1),
                                              static_cast<SHORT>(info.srWindow.Top + step.row - 1)});
        break;
    }
  }
}

}  // namespace

void StandardConsole::WriteOut(std::string_view bytes) {
  HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  if (!::GetConsoleMode(out, &mode)) {
    WriteAll(out, bytes);
    return;
  }
  if ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ||
      ::SetConsoleMode(out, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) {
    WriteAll(out, bytes);
  } else {
    WriteThroughConsoleApi(out, bytes);
  }
}

void StandardConsole::WriteError(std::string_view bytes) {
  WriteAll(::GetStdHandle(STD_ERROR_HANDLE), bytes);
}

bool StandardConsole::OutIsTerminal() const { return IsConsole(::GetStdHandle(STD_OUTPUT_HANDLE)); }
bool StandardConsole::InIsTerminal() const { return IsConsole(::GetStdHandle(STD_INPUT_HANDLE)); }

int StandardConsole::WaitForKey() {
  // The note keeps the first stop; cleared for the wait, it shows the event that ends
  // it (closing the window, a log-off), and the stop is noted again after a key.
  const int stop = InterruptSignal();
  ForgetInterrupt();
  ::Sleep(200);  // a short pause, so the key that stopped the run is not taken
  ::FlushConsoleInputBuffer(::GetStdHandle(STD_INPUT_HANDLE));
  while (!InterruptRequested() && !_kbhit()) ::Sleep(20);
  if (!InterruptRequested()) _getch();
  const int ended = InterruptSignal();
  NoteInterrupt(stop);
  return ended;
}

std::string HostCommandTail(int, const char* const*) {
  // The raw command line after the program's name, as the board's shell hands it over.
  const char* line = ::GetCommandLineA();
  if (*line == '"') {
    ++line;
    while (*line != '\0' && *line != '"') ++line;
    if (*line == '"') ++line;
  } else {
    while (*line != '\0' && *line != ' ' && *line != '\t') ++line;
  }
  return line;
}

void PrepareHost() {
  // A standard handle that is missing or closed could be a file's handle later: the
  // progress lines would go into a bulletin. NUL takes its place.
  const DWORD streams[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  for (DWORD stream : streams) {
    HANDLE handle = ::GetStdHandle(stream);
    DWORD flags = 0;
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetHandleInformation(handle, &flags)) {
      continue;
    }
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE null = ::CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                &inherit, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (null != INVALID_HANDLE_VALUE) ::SetStdHandle(stream, null);
  }
  ::SetConsoleCtrlHandler(OnControl, TRUE);
}

std::unique_ptr<ByteSource> OpenHostInput(const std::string& path, const std::string& description) {
  CheckInterrupt();
  if (IsDirectory(path)) throw Failure("cannot open " + description + ": it is a directory");
  Handle handle(::CreateFileA(path.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN,
                              nullptr));
  if (!handle.IsOpen()) {
    throw Failure("cannot open " + description + ": " + ErrorText(::GetLastError()));
  }
  return std::make_unique<HandleSource>(std::move(handle), description);
}

namespace {

// A bulletin's bytes: written in place, or, given the name of a new file beside the
// target, written there and put in the target's place on Close.
class HandleSink : public ByteSink {
 public:
  HandleSink(Handle handle, std::string description)
      : handle_(std::move(handle)), description_(std::move(description)) {}
  HandleSink(Handle handle, std::string temp, std::string target, std::string description)
      : handle_(std::move(handle)),
        temp_(std::move(temp)),
        target_(std::move(target)),
        description_(std::move(description)) {}
  HandleSink(const HandleSink&) = delete;
  HandleSink& operator=(const HandleSink&) = delete;
  ~HandleSink() override { Discard(); }

  void Write(const char* data, std::size_t size) override {
    while (size > 0) {
      DWORD wrote = 0;
      DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
      if (!::WriteFile(handle_.Get(), data, chunk, &wrote, nullptr)) {
        Fail("cannot write ", ::GetLastError());
      }
      if (wrote == 0) Fail("cannot write ", ERROR_DISK_FULL);
      data += wrote;
      size -= wrote;
    }
  }

  void Close() override {
    if (!handle_.IsOpen()) return;
    if (temp_.empty()) {
      if (!::CloseHandle(handle_.Release())) {
        throw Failure("cannot close " + description_ + ": " + ErrorText(::GetLastError()));
      }
      return;
    }
    if (!::FlushFileBuffers(handle_.Get())) Fail("cannot write ", ::GetLastError());
    if (!::CloseHandle(handle_.Release())) Fail("cannot close ", ::GetLastError());
    // A stop that came while it was written out keeps the old bulletin.
    if (InterruptRequested()) {
      Discard();
      ThrowInterrupted();
    }
    // ReplaceFile keeps the old file's attributes and security; a target that is gone
    // (or a file system that cannot) takes the plain rename.
    if (!::ReplaceFileA(target_.c_str(), temp_.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                        nullptr, nullptr) &&
        !::MoveFileExA(temp_.c_str(), target_.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      Fail("cannot replace ", ::GetLastError());
    }
    temp_.clear();
  }

  void Abandon(std::string_view unwritten) override {
    if (temp_.empty()) {
      ByteSink::Abandon(unwritten);
    } else {
      Discard();
    }
  }

  bool IsOpen() const override { return handle_.IsOpen(); }

 private:
  // Throws a file written aside away; the old one was never touched.
  void Discard() {
    handle_.Reset();
    if (!temp_.empty()) ::DeleteFileA(std::exchange(temp_, {}).c_str());
  }

  [[noreturn]] void Fail(const char* what, DWORD error) {
    Discard();
    throw Failure(what + description_ + ": " + ErrorText(error));
  }

  Handle handle_;
  std::string temp_;  // empty when written in place
  std::string target_;
  std::string description_;
};

[[noreturn]] void FailCreate(const std::string& description, DWORD error) {
  throw Failure("cannot create " + description + ": " + ErrorText(error));
}

// A new file beside `target`, made by this call alone.
Handle CreateBeside(const std::string& target, std::string& temp) {
  std::size_t cut = target.find_last_of("\\/:");
  std::string dir = cut == std::string::npos ? std::string() : target.substr(0, cut + 1);
  std::string base = target.substr(dir.size(), 200);
  std::uint64_t seed =
      ::GetTickCount64() ^ (static_cast<std::uint64_t>(::GetCurrentProcessId()) << 40);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::uint64_t mixed = seed + 0x9e3779b97f4a7c15ULL * static_cast<std::uint64_t>(attempt + 1);
    mixed = (mixed ^ (mixed >> 31)) * 0xbf58476d1ce4e5b9ULL;
    mixed ^= mixed >> 29;
    std::string suffix;
    for (int i = 0; i < 6; ++i, mixed /= 36) {
      suffix += "0123456789abcdefghijklmnopqrstuvwxyz"[mixed % 36];
    }
    temp = dir + "." + base + ".brelvik-" + suffix;
    Handle handle(::CreateFileA(temp.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (handle.IsOpen() || ::GetLastError() != ERROR_FILE_EXISTS) return handle;
  }
  return Handle();  // the last error is ERROR_FILE_EXISTS
}

HostOutput CreateInPlace(const std::string& path, const std::string& description,
                         std::string warning = {}) {
  Handle handle(::CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!handle.IsOpen()) FailCreate(description, ::GetLastError());
  return {std::make_unique<HandleSink>(std::move(handle), description), std::move(warning)};
}

// The files beside `target` that runs ended on the way left (CreateBeside's names): a
// running run holds its own open without leave to delete it, so only leftovers go.
void RemoveLeftovers(const std::string& target) {
  std::size_t cut = target.find_last_of("\\/:");
  std::string dir = cut == std::string::npos ? std::string() : target.substr(0, cut + 1);
  std::string prefix = "." + target.substr(dir.size(), 200) + ".brelvik-";
  WIN32_FIND_DATAA found{};
  HANDLE search = ::FindFirstFileA((dir + prefix + "*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  std::vector<std::string> names;
  do {
    std::string name = found.cFileName;
    std::string suffix = name.substr(std::min(prefix.size(), name.size()));
    bool ours = name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0 &&
                std::all_of(suffix.begin(), suffix.end(), [](char c) {
                  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z');
                });
    if (ours && (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) names.push_back(name);
  } while (::FindNextFileA(search, &found));
  ::FindClose(search);
  for (const std::string& name : names) ::DeleteFileA((dir + name).c_str());
}

}  // namespace

std::optional<FileId> HostFileId(const std::string& path) {
  const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  Handle handle(::CreateFileA(path.c_str(), 0, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr));
  BY_HANDLE_FILE_INFORMATION info{};
  if (!handle.IsOpen() || ::GetFileType(handle.Get()) != FILE_TYPE_DISK ||
      !::GetFileInformationByHandle(handle.Get(), &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return std::nullopt;
  }
  return FileId{info.dwVolumeSerialNumber,
                (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

HostOutput CreateHostOutput(const std::string& path, const std::string& description) {
  CheckInterrupt();
  if (IsDirectory(path)) throw Failure("cannot create " + description + ": it is a directory");
  // Refused as emptying it in place would be (read-only, in use), and nothing changed.
  Handle probe(::CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr));
  const bool exists = probe.IsOpen();
  if (!exists) {
    DWORD error = ::GetLastError();
    if (error != ERROR_FILE_NOT_FOUND) FailCreate(description, error);
  }
  if (exists && ::GetFileType(probe.Get()) != FILE_TYPE_DISK) {  // NUL, CON, a pipe
    probe.Reset();
    return CreateInPlace(path, description);
  }
  probe.Reset();
  RemoveLeftovers(path);
  std::string temp;
  Handle handle = CreateBeside(path, temp);
  if (!handle.IsOpen()) {
    DWORD error = ::GetLastError();
    // A file we may write in a directory we may not write: in place, as it always was.
    if (exists && error == ERROR_ACCESS_DENIED) {
      return CreateInPlace(
          path, description,
          description + " is written in place, so a full disk or a kill can leave it cut short "
                        "and callers can read it half-written: no new file may be made in its "
                        "folder, which replacing it whole needs; let the user that runs the job "
                        "create files in that folder");
    }
    FailCreate(description, error);
  }
  return {std::make_unique<HandleSink>(std::move(handle), std::move(temp), path, description), {}};
}

std::string RefusedLink(const std::string&) { return {}; }  // links need an administrator here

std::string HostCurrentDirectory() {
  char path[MAX_PATH * 2];
  DWORD length = ::GetCurrentDirectoryA(sizeof path, path);
  if (length == 0 || length >= sizeof path) return "the current directory";
  return std::string(path, length);
}

namespace {

// The name's first `levels` levels as a Windows path, ending in a backslash when it has any.
std::string PathOfLevels(const FileName& name, std::size_t levels) {
  std::string path = name.drive;
  if (name.absolute) path += '\\';
  for (int i = 0; i < name.parent_levels; ++i) path += "..\\";
  for (std::size_t i = 0; i < levels; ++i) path += name.written[i] + '\\';
  return path;
}

}  // namespace

bool HostHasEntry(const FileName& so_far, std::string_view level) {
  std::string path = PathOfLevels(so_far, so_far.host_levels);
  path += level;
  return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string HostLineEndAdvice(const std::string&) {
  return "save it with CR LF (Windows) line ends";
}

HostPath FindHostPath(const FileName& name, NameUse) {
  if (name.parent_levels > 0) {
    // "..": the current directory of the drive must have that many levels.
    char full[MAX_PATH * 2];
    std::string here = name.drive + ".";
    DWORD length = ::GetFullPathNameA(here.c_str(), sizeof full, full, nullptr);
    int depth = 0;
    std::string_view current(full, length < sizeof full ? length : 0);
    for (std::size_t i = 3; i < current.size(); ++i) {
      if (current[i] != '\\' && (i == 3 || current[i - 1] == '\\')) ++depth;
    }
    if (name.parent_levels > depth) return {{}, "'..' above the root directory"};
  }
  // Windows matches names without regard to case itself.
  const std::size_t last = name.written.size() - 1;
  return {PathOfLevels(name, last) + name.written[last], {}};
}

}  // namespace brelvik
