// The Windows side of the host: Win32 files, the console (virtual-terminal sequences
// where the console takes them, the console API otherwise) and a console control
// handler for Ctrl-C and Ctrl-Break, and the disk's file primitives. Drive letters and
// case-blind names are native.
#include <windows.h>
#include <conio.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "host/console_sequences.h"
#include "host/file_system.h"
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
      throw Cannot("read", description_, ErrorText(error));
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


namespace {

// What every Windows has, pasted into a Command Prompt: Windows PowerShell, whose .NET
// reads and writes code page 437 itself, whatever the console's code page is. The
// Command Prompt's current directory is where .NET looks for a relative path.
std::string InCommandPrompt(const std::string& script) {
  return "in a Command Prompt with: powershell -NoProfile -Command \"" + script + "\"";
}

// A path as a PowerShell text in single quotes.
std::string Quoted(const std::string& path) {
  std::string text = "'";
  for (char c : path) text.append(c == '\'' ? 2 : 1, c);
  return text + "'";
}

// The text of `from` read as code page 437 with every line ending in one CR LF, however
// it ended (LF, CR LF, CR CR LF): written into `to`, it is safe to write again.
std::string WithCrLf(const std::string& from, const std::string& to) {
  return "$e = [Text.Encoding]::GetEncoding(437); [IO.File]::WriteAllText(" + Quoted(to) +
         ", ([IO.File]::ReadAllText(" + Quoted(from) +
         ", $e) -replace '\\r*\\n', [Environment]::NewLine), $e)";
}

}  // namespace

std::string HostLineEndAdvice(const std::vector<std::string>& paths, LineEndFile use) {
  if (use == LineEndFile::kLog) {
    const std::string& path = paths.front();
    const std::string copy = path + ".crlf";
    return "the board may be writing it, so do not change it: give brelvik a copy with CR LF "
           "line ends each night, for example " +
           InCommandPrompt(WithCrLf(path, copy)) + " && brelvik \"" + copy + "\"";
  }
  std::string script;
  for (const std::string& path : paths) script += (script.empty() ? "" : "; ") + WithCrLf(path, path);
  return std::string(paths.size() > 1 ? "save both" : "save it") +
         " with CR LF (Windows) line ends, for example " + InCommandPrompt(script);
}

// .NET's ReadAllText reads the byte-order mark, and UTF-8 where there is none.
std::string HostCodePageAdvice(const std::string& path, TextEncoding) {
  return "save it as code page 437, for example " +
         InCommandPrompt("[IO.File]::WriteAllText(" + Quoted(path) + ", [IO.File]::ReadAllText(" +
                         Quoted(path) + "), [Text.Encoding]::GetEncoding(437))");
}

namespace {

// Windows' own words, and where they alone would send a sysop the wrong way (a file in
// use reads as a permission problem; a share's name as a missing file), what they mean.
Problem ProblemOf(DWORD error) {
  ProblemKind kind = ProblemKind::kOther;
  if (error == ERROR_FILE_NOT_FOUND) kind = ProblemKind::kNotFound;
  if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) kind = ProblemKind::kExists;
  if (error == ERROR_ACCESS_DENIED) kind = ProblemKind::kDenied;
  std::string reason = ErrorText(error);
  switch (error) {
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE:
      reason = "another program has it in use (" + reason + ")";
      break;
    case ERROR_BAD_DEV_TYPE:  // wine's answer for a share it does not have
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_NETNAME_DELETED:
    case ERROR_UNEXP_NET_ERR:
    case ERROR_NETWORK_ACCESS_DENIED:
    case ERROR_LOGON_FAILURE:
      reason += ": check the server's and the share's names and that this user may use the "
                "share, or map it to a drive letter (net use B: \\\\server\\share) and name the "
                "file through that";
      break;
    default:
      break;
  }
  return {kind, std::move(reason)};
}

Problem LastProblem() { return ProblemOf(::GetLastError()); }

const Problem kIsADirectory{ProblemKind::kIsDirectory, "it is a directory"};

class HandleFile : public WritableFile {
 public:
  explicit HandleFile(Handle handle) : handle_(std::move(handle)) {}

  Result<void> Write(const char* data, std::size_t size) override {
    while (size > 0) {
      DWORD wrote = 0;
      DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
      if (!::WriteFile(handle_.Get(), data, chunk, &wrote, nullptr)) return LastProblem();
      if (wrote == 0) return ProblemOf(ERROR_DISK_FULL);
      data += wrote;
      size -= wrote;
    }
    return {};
  }

  Result<void> Sync() override {
    if (!::FlushFileBuffers(handle_.Get())) return LastProblem();
    return {};
  }

  Result<void> Close() override {
    if (!::CloseHandle(handle_.Release())) return LastProblem();
    return {};
  }

  // The rename (ReplaceFile) keeps the old file's attributes and security itself.
  bool TakeOwnerAndMode(const FileStatus&) override { return true; }  // no groups

 private:
  Handle handle_;
};

Result<std::unique_ptr<WritableFile>> Created(Handle handle) {
  if (!handle.IsOpen()) return LastProblem();
  return std::unique_ptr<WritableFile>(std::make_unique<HandleFile>(std::move(handle)));
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// No owners to keep apart: every file is this one user's, who is no superuser.
constexpr std::uint32_t kTheUser = 1;

}  // namespace

namespace {

// What an open handle is.
Result<FileStatus> StatusOfHandle(HANDLE handle) {
  FileStatus status;
  status.owner = kTheUser;
  if (::GetFileType(handle) != FILE_TYPE_DISK) {  // NUL, CON, a pipe
    status.kind = FileKind::kOther;
    return status;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(handle, &info)) return LastProblem();
  status.kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FileKind::kDirectory
                                                                       : FileKind::kRegular;
  status.mode = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444 : 0666;
  status.id = {info.dwVolumeSerialNumber,
               (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
  return status;
}

// What `path` names, as a handle opened on it says.
Result<FileStatus> StatusByPath(const std::string& path) {
  Handle handle(::CreateFileA(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!handle.IsOpen()) return LastProblem();
  return StatusOfHandle(handle.Get());
}

Result<std::vector<std::string>> ListByPath(const std::string& directory) {
  WIN32_FIND_DATAA found{};
  std::string pattern = (directory.empty() ? std::string(".") : directory) + "\\*";
  HANDLE search = ::FindFirstFileA(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return LastProblem();
  std::vector<std::string> names;
  do {
    names.emplace_back(found.cFileName);
  } while (::FindNextFileA(search, &found));
  DWORD error = ::GetLastError();
  ::FindClose(search);
  if (error != ERROR_NO_MORE_FILES) return ProblemOf(error);
  return names;
}

// A directory on Windows is its path as the name gave it ("C:\BBS\", or empty for the
// current one), and every primitive looks its names up again from that path: no handle
// holds the folder, so one renamed or replaced between two calls is not noticed. The
// walk here takes one level (no links, no owners), and a file read is judged by the
// handle it is read through.
class PathDirectory : public Directory {
 public:
  explicit PathDirectory(std::string path) : path(std::move(path)) {}
  const std::string path;
};

const std::string& PathOf(Directory& dir) { return static_cast<PathDirectory&>(dir).path; }
std::string PathOf(const Place& place) { return PathOf(*place.dir) + place.name; }

}  // namespace

// No owners to check and no links to follow: the walk starts in the directory the name's
// last separator ends, and takes its last level there.
Result<WalkStart> DiskFileSystem::StartWalk(const std::string& path) {
  if (path.empty()) return ProblemOf(ERROR_FILE_NOT_FOUND);
  std::size_t cut = path.find_last_of("\\/:");
  std::string dir = cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
  WalkStart start;
  std::string name = path.substr(dir.size());
  start.levels.push_back(name.empty() ? "." : name);
  start.dir_path = dir;
  start.separator = '\\';
  start.dir = std::make_unique<PathDirectory>(std::move(dir));
  return start;
}

// Only a path with links climbs or starts again at the root: none here.
Result<std::unique_ptr<Directory>> DiskFileSystem::OpenRoot() {
  return ProblemOf(ERROR_NOT_SUPPORTED);
}

Result<std::unique_ptr<Directory>> DiskFileSystem::OpenParent(Directory& dir) {
  return std::unique_ptr<Directory>(std::make_unique<PathDirectory>(PathOf(dir) + "..\\"));
}

Result<std::unique_ptr<Directory>> DiskFileSystem::OpenDirectoryAt(Directory& dir,
                                                                   const std::string& name) {
  return std::unique_ptr<Directory>(std::make_unique<PathDirectory>(PathOf(dir) + name + "\\"));
}

Result<FileStatus> DiskFileSystem::StatusAt(Directory& dir, const std::string& name) {
  if (!name.empty()) return EntryStatus(PathOf(dir) + name);
  if (Result<FileStatus> status = StatusByPath(PathOf(dir).empty() ? "." : PathOf(dir))) return status;
  // A folder that cannot be opened as itself (a drive's current folder, "C:") is still
  // where its names are: nothing here asks more of it.
  FileStatus folder;
  folder.kind = FileKind::kDirectory;
  folder.owner = kTheUser;
  return folder;
}

Result<std::string> DiskFileSystem::ReadLinkAt(Directory&, const std::string&) {
  return ProblemOf(ERROR_NOT_SUPPORTED);
}

bool DiskFileSystem::HoldsKernelLinks(const std::string&) const { return false; }

Result<FileStatus> DiskFileSystem::KernelLinkTargetAt(Directory&, const std::string&) {
  return ProblemOf(ERROR_NOT_SUPPORTED);
}

Result<std::vector<std::string>> DiskFileSystem::ListDirectory(Directory& dir) {
  return ListByPath(PathOf(dir));
}

Result<OpenedFile> DiskFileSystem::OpenForReading(const Place& place,
                                                  const std::string& description) {
  const std::string path = PathOf(place);
  DWORD attributes = ::GetFileAttributesA(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return kIsADirectory;
  }
  Handle handle(::CreateFileA(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!handle.IsOpen()) return LastProblem();
  // What is read is what counts, whatever has the name by now.
  Result<FileStatus> status = StatusOfHandle(handle.Get());
  if (!status) return status.problem();
  return OpenedFile{std::make_unique<HandleSource>(std::move(handle), description), *status};
}

Result<std::unique_ptr<WritableFile>> DiskFileSystem::CreateNew(Directory& dir,
                                                                const std::string& name,
                                                                std::uint32_t) {
  return Created(Handle(::CreateFileA((PathOf(dir) + name).c_str(), GENERIC_WRITE,
                                      FILE_SHARE_READ, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr)));
}

Result<std::unique_ptr<WritableFile>> DiskFileSystem::OpenInPlace(const Place& place) {
  return Created(Handle(::CreateFileA(PathOf(place).c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                      nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)));
}

// The rename is written through; a directory has nothing more to flush.
Result<void> DiskFileSystem::SyncDirectory(Directory&) { return {}; }

Result<void> DiskFileSystem::Rename(Directory& dir, const std::string& from,
                                    const std::string& to) {
  const std::string source = PathOf(dir) + from;
  const std::string target = PathOf(dir) + to;
  // ReplaceFile keeps the old file's attributes and security; a target that is gone
  // (or a file system that cannot) takes the plain rename.
  if (!::ReplaceFileA(target.c_str(), source.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                      nullptr, nullptr) &&
      !::MoveFileExA(source.c_str(), target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return LastProblem();
  }
  return {};
}

Result<void> DiskFileSystem::Remove(Directory& dir, const std::string& name) {
  if (!::DeleteFileA((PathOf(dir) + name).c_str())) return LastProblem();
  return {};
}


Result<FileStatus> DiskFileSystem::EntryStatus(const std::string& path) {
  DWORD attributes = ::GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return LastProblem();
  if (Result<FileStatus> status = StatusByPath(path)) return status;
  // There, though it cannot be opened (a file in use without sharing): no identity.
  FileStatus status;
  const bool directory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  status.kind = directory ? FileKind::kDirectory : FileKind::kRegular;
  status.owner = kTheUser;
  return status;
}


namespace {

class HandleLock : public FileLock {
 public:
  HandleLock(Handle handle, FileId id) : FileLock(id), handle_(std::move(handle)) {}

 private:
  Handle handle_;
};

}  // namespace

// A running run holds its own file open without leave to delete it, so only what no run
// holds opens for deleting.
Result<std::unique_ptr<FileLock>> DiskFileSystem::LockIfFree(Directory& dir,
                                                             const std::string& name) {
  const std::string path = PathOf(dir) + name;
  Handle handle(::CreateFileA(path.c_str(), DELETE | FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                              OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!handle.IsOpen()) return LastProblem();
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(handle.Get(), &info)) return LastProblem();
  if ((info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
    return ProblemOf(ERROR_INVALID_PARAMETER);
  }
  FileId id{info.dwVolumeSerialNumber,
            (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
  return std::unique_ptr<FileLock>(std::make_unique<HandleLock>(std::move(handle), id));
}

Result<void> DiskFileSystem::CheckWritable(Directory& dir, const std::string& name,
                                           FileKind kind) {
  if (kind == FileKind::kDirectory) return kIsADirectory;
  // Refused as emptying it in place would be (read-only, in use), and nothing changed. The
  // attribute is asked first: an administrator's open (and wine's, as root) may ignore it.
  const std::string path = PathOf(dir) + name;
  const DWORD attributes = ::GetFileAttributesA(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    return Problem{ProblemKind::kDenied,
                   "it is read-only, so it is not replaced and the old one is kept as it was; "
                   "clear the attribute with: attrib -r \"" + path + "\""};
  }
  Handle probe(::CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!probe.IsOpen()) {
    const DWORD error = ::GetLastError();
    Problem problem = ProblemOf(error);
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) {
      problem.reason += ", so it is not replaced and the old one is kept as it was: run brelvik "
                        "again once that program has closed it";
    }
    return problem;
  }
  return {};
}

Result<std::string> DiskFileSystem::CurrentDirectory(std::string_view drive) {
  char path[MAX_PATH * 2];
  DWORD length = 0;
  if (drive.empty()) {
    length = ::GetCurrentDirectoryA(sizeof path, path);
  } else {
    std::string here = std::string(drive) + ".";
    length = ::GetFullPathNameA(here.c_str(), sizeof path, path, nullptr);
  }
  if (length == 0) return LastProblem();
  if (length >= sizeof path) return ProblemOf(ERROR_BUFFER_OVERFLOW);
  return std::string(path, length);
}

std::uint32_t DiskFileSystem::User() const { return kTheUser; }

std::string DiskFileSystem::UserName(std::uint32_t user) const {
  return "user " + std::to_string(user);
}

std::string DiskFileSystem::GroupName(std::uint32_t group) const {
  return "group " + std::to_string(group);
}

// No groups are asked about: no file here has another owner.
bool DiskFileSystem::OnlyRootIn(std::uint32_t) const { return false; }

NameHost DiskFileSystem::Spelling() const { return NameHost::kWindows; }

}  // namespace brelvik
