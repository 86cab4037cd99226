// The Windows side of the host: Win32 files, the console (virtual-terminal sequences
// where the console takes them, the console API otherwise) and a console control
// handler for Ctrl-C and Ctrl-Break. Drive letters and case-blind names are native.
#include <windows.h>
#include <conio.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "run/console.h"
#include "run/failure.h"
#include "run/file_names.h"
#include "run/host.h"
#include "run/interrupt.h"

namespace brelvik {

namespace {

// Turns a Win32 error code into text that fits inside a longer message. The system allocates the
// text and stores its address through the cast pointer, so it is copied into a string before
// LocalFree. When the system has no text for the code, the result is "error " and the number.
std::string ErrorText(DWORD code) {
  char* text = nullptr;
  DWORD length = ::FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<LPSTR>(&text), 0,
      nullptr);
  std::string message = length > 0 && text != nullptr ? std::string(text, length)
                                                      : "error " + std::to_string(code);
  if (text != nullptr) ::LocalFree(text);
  // System messages end in a full stop and a line break, so "Access is denied.\r\n" becomes
  // "Access is denied" and can close a Failure message.
  while (!message.empty() && (message.back() == '\r' || message.back() == '\n' ||
                              message.back() == ' ' || message.back() == '.')) {
    message.pop_back();
  }
  return message;
}

// Windows calls this on a thread of its own, so it only sets the flag and leaves throwing to
// CheckInterrupt in the run. TRUE keeps the default handler from ending the process; other events,
// such as closing the console window, get FALSE and go on to the next handler.
BOOL WINAPI OnControl(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  NoteInterrupt();
  return TRUE;
}

bool IsDirectory(const std::string& path) {
  DWORD attributes = ::GetFileAttributesA(path.c_str());
  // INVALID_FILE_ATTRIBUTES has all bits set, so without the first test a missing path would pass
  // for a directory. A missing path gives false here, and CreateFileA then reports the real error.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Owns the handle it is given and closes it on destruction, so whoever creates one must not close
// the handle too.
class HandleSource : public ByteSource {
 public:
  HandleSource(HANDLE handle, std::string description)
      : handle_(handle), description_(std::move(description)) {}
  ~HandleSource() override { ::CloseHandle(handle_); }

  std::size_t Read(char* into, std::size_t size) override {
    CheckInterrupt();
    DWORD got = 0;
    // ReadFile counts in 32 bits: a request of exactly 4 GiB would be cast to 0 and its empty read
    // taken for the end. The cap of 1 GiB avoids that, and callers already accept short reads.
    DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    if (!::ReadFile(handle_, into, wanted, &got, nullptr)) {
      DWORD error = ::GetLastError();
      // A pipe whose writer has closed its end reports an error, not a read of 0 bytes; for the
      // reader that is the ordinary end of the input.
      if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return 0;
      throw Failure("cannot read " + description_ + ": " + ErrorText(error));
    }
    // Ctrl-C may come while ReadFile is blocked. Checking again throws before an empty result
    // could be taken for the end of the file.
    CheckInterrupt();
    return got;
  }

 private:
  HANDLE handle_;
  std::string description_;
};

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  // GetConsoleMode succeeds on console handles and fails on files and pipes; the mode itself is
  // not used.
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

// ECMA-48 colour numbers 0-7 (red is bit 0) as console colour bits (red is bit 2).
WORD ConsoleColour(int ansi) {
  // Red and blue swap places and green keeps its bit: 1 (red) gives 4, 4 (blue) gives 1, and 3
  // (red and green) gives 6.
  return static_cast<WORD>(((ansi & 1) ? FOREGROUND_RED : 0) | ((ansi & 2) ? FOREGROUND_GREEN : 0) |
                           ((ansi & 4) ? FOREGROUND_BLUE : 0));
}

// A console without virtual-terminal processing: the few sequences the progress console
// sends (SGR, ED 2, CUP) carried out with the console API, text written as it is.
void WriteThroughConsoleApi(HANDLE out, std::string_view bytes) {
  // Index of the first byte not yet dealt with. Each pass writes the plain text up to the next
  // ESC, then carries out the one sequence that starts there.
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::size_t esc = bytes.find('\x1b', at);
    WriteAll(out, bytes.substr(at, esc - at));
    if (esc == std::string_view::npos || esc + 1 >= bytes.size() || bytes[esc + 1] != '[') {
      // An ESC that opens no '[' sequence is written alone; the byte after it is looked at afresh
      // on the next pass.
      if (esc != std::string_view::npos) WriteAll(out, bytes.substr(esc, 1));
      at = esc == std::string_view::npos ? bytes.size() : esc + 1;
      continue;
    }
    std::size_t final = esc + 2;
    while (final < bytes.size() && (std::isdigit(static_cast<unsigned char>(bytes[final])) ||
                                    bytes[final] == ';')) {
      ++final;
    }
    // Each sequence must arrive whole in one call: without its final byte the loop ends here, and
    // the start is not kept for the next call.
    if (final >= bytes.size()) break;
    std::vector<int> params;
    std::string_view list = bytes.substr(esc + 2, final - esc - 2);
    std::size_t start = 0;
    // The <= lets an empty list, or one ending in ';', yield a last 0. "1;31" gives {1, 31} and ""
    // gives {0}, which makes a bare ESC [ m a reset.
    while (start <= list.size()) {
      std::size_t semi = std::min(list.find(';', start), list.size());
      params.push_back(semi > start ? std::stoi(std::string(list.substr(start, semi - start))) : 0);
      start = semi + 1;
    }
    CONSOLE_SCREEN_BUFFER_INFO info{};
    ::GetConsoleScreenBufferInfo(out, &info);
    // Starts from the colours now in force, so a parameter that sets the text colour leaves the
    // background as it was, and the other way round.
    WORD attributes = info.wAttributes;
    switch (bytes[final]) {
      case 'm':
        // Parameters apply from left to right: "0;31" resets first and then turns the text red,
        // while "31;0" ends in the plain colours.
        for (int p : params) {
          if (p == 0) attributes = FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE;
          // The low four bits hold the text colour and its intensity, the next four the
          // background. With 0x17 in force, 31 keeps 0x10 and adds 4, giving 0x14.
          if (p >= 30 && p <= 37) attributes = static_cast<WORD>((attributes & 0xF0) | ConsoleColour(p - 30));
          if (p >= 90 && p <= 97) {
            attributes = static_cast<WORD>((attributes & 0xF0) | ConsoleColour(p - 90) | FOREGROUND_INTENSITY);
          }
          if (p >= 40 && p <= 47) attributes = static_cast<WORD>((attributes & 0x0F) | (ConsoleColour(p - 40) << 4));
          if (p >= 100 && p <= 107) {
            // Intensity is added before the shift so that it lands in the background's half: 104
            // gives (1 | 8) << 4, which is 0x90.
            attributes = static_cast<WORD>((attributes & 0x0F) | ((ConsoleColour(p - 100) | FOREGROUND_INTENSITY) << 4));
          }
        }
        ::SetConsoleTextAttribute(out, attributes);
        break;
      case 'J': {
        // Counts the whole screen buffer, not just the visible window: 80 columns by 300 rows are
        // 24000 cells. The cursor stays where it is.
        DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
        DWORD done = 0;
        ::FillConsoleOutputCharacterA(out, ' ', cells, COORD{0, 0}, &done);
        ::FillConsoleOutputAttribute(out, attributes, cells, COORD{0, 0}, &done);
        break;
      }
      case 'H': {
        // Positions count from 1, and a missing or zero one means 1. Rows are taken from the top
        // of the visible window: with the window at buffer row 100, "5;10" goes to X 9, Y 104.
        int row = !params.empty() && params[0] > 0 ? params[0] : 1;
        int column = params.size() > 1 && params[1] > 0 ? params[1] : 1;
        ::SetConsoleCursorPosition(out, COORD{static_cast<SHORT>(column - 1),
                                              static_cast<SHORT>(info.srWindow.Top + row - 1)});
        break;
      }
      // Any other sequence is swallowed, so its bytes do not show up as text.
      default:
        break;
    }
    at = final + 1;
  }
}

}  // namespace

void StandardConsole::WriteOut(std::string_view bytes) {
  HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  // Failure means the output is no console but a file or pipe, which gets the bytes unchanged,
  // sequences included.
  if (!::GetConsoleMode(out, &mode)) {
    WriteAll(out, bytes);
    return;
  }
  // Tries to switch sequence processing on when it is off. Once that works the mode stays set and
  // later calls find the bit; a console that refuses gets the API route on each call.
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

void StandardConsole::WaitForKey() {
  ::Sleep(200);  // a short pause, so the key that stopped the run is not taken
  ::FlushConsoleInputBuffer(::GetStdHandle(STD_INPUT_HANDLE));
  // Takes one key without waiting for Enter and without echoing it. The flush has to follow the
  // pause, so that keys pressed during it are thrown away too.
  _getch();
}

// Ignores the split arguments, since splitting has already lost the quotes and the exact spacing.
std::string HostCommandTail(int, const char* const*) {
  // The raw command line after the program's name, as the board's shell hands it over.
  const char* line = ::GetCommandLineA();
  // A quoted program path may contain spaces, so it ends at the closing quote, not at the first
  // blank. For "C:\my dir\x.exe" log.txt the result is log.txt with the blank before it still
  // there.
  if (*line == '"') {
    ++line;
    while (*line != '\0' && *line != '"') ++line;
    if (*line == '"') ++line;
  } else {
    while (*line != '\0' && *line != ' ' && *line != '\t') ++line;
  }
  return line;
}

// Must run before any work that should stop cleanly: until the handler is in place, Ctrl-C ends
// the process at once.
void PrepareHost() { ::SetConsoleCtrlHandler(OnControl, TRUE); }

std::unique_ptr<ByteSource> OpenHostInput(const std::string& path, const std::string& description) {
  CheckInterrupt();
  // CreateFileA would refuse a directory too, but with a message about denied access that hides
  // the cause.
  if (IsDirectory(path)) throw Failure("cannot open " + description + ": it is a directory");
  // The sharing flags let other programs go on writing, renaming or deleting the file while it is
  // read.
  HANDLE handle = ::CreateFileA(path.c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN,
                                nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    throw Failure("cannot open " + description + ": " + ErrorText(::GetLastError()));
  }
  return std::make_unique<HandleSource>(handle, description);
}

HostOutputFile::HostOutputFile(const std::string& path, const std::string& description)
    : description_(description) {
  CheckInterrupt();
  if (IsDirectory(path)) throw Failure("cannot create " + description_ + ": it is a directory");
  // CREATE_ALWAYS empties an existing file at once, so checks on the name must come before this.
  // Others may read the file while it is open, but not write to it.
  HANDLE handle = ::CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    throw Failure("cannot create " + description_ + ": " + ErrorText(::GetLastError()));
  }
  handle_ = reinterpret_cast<std::intptr_t>(handle);
}

HostOutputFile::~HostOutputFile() {
  // A destructor must not throw, so a failure to close goes unreported here; call Close to learn
  // of it.
  if (IsOpen()) ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

void HostOutputFile::FailWrite(const std::string& reason) {
  ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
  // Marked closed before the throw, so neither the destructor nor a later Close touches the handle
  // again. Callers build the reason first, because closing could replace the last error.
  handle_ = kClosed;
  throw Failure("cannot write " + description_ + ": " + reason);
}

void HostOutputFile::WriteAll(const char* data, std::size_t size) {
  while (size > 0) {
    DWORD wrote = 0;
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    if (!::WriteFile(reinterpret_cast<HANDLE>(handle_), data, chunk, &wrote, nullptr)) {
      FailWrite(ErrorText(::GetLastError()));
    }
    // A write that succeeds but takes nothing would repeat for ever, so it is reported as a full
    // disk.
    if (wrote == 0) FailWrite(ErrorText(ERROR_DISK_FULL));
    data += wrote;
    size -= wrote;
  }
}

void HostOutputFile::Close() {
  if (!IsOpen()) return;
  HANDLE handle = reinterpret_cast<HANDLE>(handle_);
  // Cleared before CloseHandle, so that a throw below does not lead the destructor to close the
  // same handle twice.
  handle_ = kClosed;
  if (!::CloseHandle(handle)) {
    throw Failure("cannot close " + description_ + ": " + ErrorText(::GetLastError()));
  }
}

// Joins drive, leading backslash, "..\" steps and written parts. With drive "C:", one parent level
// and the parts A and B, the path is "C:..\A\B". The use makes no difference, as Windows matches
// names without regard to case.
HostPath FindHostPath(const FileName& name, NameUse) {
  std::string path = name.drive;
  if (name.absolute) path += '\\';
  if (name.parent_levels > 0) {
    // "..": the current directory of the drive must have that many levels.
    char full[MAX_PATH * 2];
    std::string here = name.drive + ".";
    DWORD length = ::GetFullPathNameA(here.c_str(), sizeof full, full, nullptr);
    int depth = 0;
    // GetFullPathNameA returns 0 on failure and the size it needs when the buffer is too small.
    // Both leave an empty view and depth 0, so that any ".." is refused.
    std::string_view current(full, length < sizeof full ? length : 0);
    // Skips the "C:\" and counts the starts of names: "C:\log\old" has depth 2, "C:\" has 0. Three
    // parent levels from "C:\log\old" are therefore refused, where Windows itself would quietly
    // stop at the root.
    for (std::size_t i = 3; i < current.size(); ++i) {
      if (current[i] != '\\' && (i == 3 || current[i - 1] == '\\')) ++depth;
    }
    if (name.parent_levels > depth) return {{}, "'..' above the root directory"};
    for (int i = 0; i < name.parent_levels; ++i) path += "..\\";
  }
  for (std::size_t i = 0; i < name.written.size(); ++i) {
    if (i > 0) path += '\\';
    path += name.written[i];
  }
  return {path, {}};
}

}  // namespace brelvik
