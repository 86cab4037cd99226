#pragma once
// The progress screen: a banner and three lines at fixed rows and colours on a
// terminal, plain lines when standard output is a pipe or a file.
#include <string>
#include <string_view>

#include "host/host.h"

namespace brelvik {

// PC text palette indices, 0 to 15.
enum PcColour : int { kBlack = 0, kLightGrey = 7, kLightBlue = 9, kLightRed = 12, kWhite = 15 };

class ProgressConsole {
 public:
  explicit ProgressConsole(ConsoleHost& host) : host_(host), terminal_(host.OutIsTerminal()) {}

  void ClearScreen();
  void ShowProgressLine(int row, int foreground, int background, std::string_view text);
  // "*Break*" at the cursor.
  void ShowBreak();
  void StartNewLine();
  // Leaves the terminal in its default colours, the cursor where it is.
  void ResetAttributes();

 private:
  std::string ColourSequence(int foreground, int background) const;

  ConsoleHost& host_;
  bool terminal_;
  int foreground_ = kLightGrey;
  int background_ = kBlack;
};

}  // namespace brelvik
