/*
 * Turns progress output into escape sequences on a terminal and into plain LF-ended lines
 * elsewhere. ShowProgressLine records its colours, and ClearScreen paints with the last ones
 * recorded. Everything goes out through the host's WriteOut.
 */
#include "run/console.h"

namespace brelvik {

namespace {

// PC colours 0-7 in the order of the ECMA-48 colour numbers.
constexpr int kPcToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace

std::string ProgressConsole::ColourSequence(int foreground, int background) const {
  // Light red, 12, has 12 & 7 = 4, which maps to 1; being 8 or more it takes base 90, giving 91.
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
  // Leaves the cursor at the start of the next row, so a following ShowBreak does not overwrite
  // this line.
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
