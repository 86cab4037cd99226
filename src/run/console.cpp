#include "run/console.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace brelvik {

namespace {

// PC colours 0-7 in the order of the ECMA-48 colour numbers.
constexpr int kPcToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void WriteAll(int fd, std::string_view bytes) {
  // The console only reports progress; a closed or broken stream must not stop the run.
  while (!bytes.empty()) {
    ssize_t wrote = ::write(fd, bytes.data(), bytes.size());
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(wrote));
  }
}

}  // namespace

void StandardConsole::WriteOut(std::string_view bytes) { WriteAll(STDOUT_FILENO, bytes); }
void StandardConsole::WriteError(std::string_view bytes) { WriteAll(STDERR_FILENO, bytes); }
bool StandardConsole::OutIsTerminal() const { return ::isatty(STDOUT_FILENO) == 1; }
bool StandardConsole::InIsTerminal() const { return ::isatty(STDIN_FILENO) == 1; }

void StandardConsole::WaitForKey() {
  termios saved {};
  if (::tcgetattr(STDIN_FILENO, &saved) != 0) return;
  termios raw = saved;
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  ::usleep(200'000);  // a short pause, so the key that stopped the run is not taken
  ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw);
  char key;
  while (::read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR) {
  }
  ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
}

std::string ProgressConsole::ColourSequence(int foreground, int background) const {
  int fg = (foreground < 8 ? 30 : 90) + kPcToAnsi[foreground & 7];
  int bg = (background < 8 ? 40 : 100) + kPcToAnsi[background & 7];
  return "\x1b[0;" + std::to_string(fg) + ";" + std::to_string(bg) + "m";
}

void ProgressConsole::ClearScreen() {
  if (!terminal_) return;
  host_.WriteOut(ColourSequence(foreground_, background_) + "\x1b[2J\x1b[H");
}

void ProgressConsole::ShowProgressLine(int row, int foreground, int background,
                                       std::string_view text) {
  foreground_ = foreground;
  background_ = background;
  if (!terminal_) {
    host_.WriteOut(std::string(text) + "\n");
    return;
  }
  std::string bytes = ColourSequence(foreground, background);
  bytes += "\x1b[" + std::to_string(row) + ";1H";
  bytes += text;
  bytes += "\x1b[" + std::to_string(row + 1) + ";1H";
  host_.WriteOut(bytes);
}

void ProgressConsole::ShowBreak() { host_.WriteOut(terminal_ ? "*Break*" : "*Break*\n"); }

void ProgressConsole::StartNewLine() {
  if (terminal_) host_.WriteOut("\r\n");
}

void ProgressConsole::ResetAttributes() {
  if (terminal_) host_.WriteOut("\x1b[0m");
}

}  // namespace brelvik
