#pragma once
// The progress screen: a banner and three lines at fixed rows and colours on a
// terminal, plain lines when standard output is a pipe or a file.
#include <string>
#include <string_view>

namespace brelvik {

// What the run needs of its host's console. The real one is the process's standard
// streams; tests give a fake.
class ConsoleHost {
 public:
  virtual ~ConsoleHost() = default;
  virtual void WriteOut(std::string_view bytes) = 0;
  virtual void WriteError(std::string_view bytes) = 0;
  virtual bool OutIsTerminal() const = 0;
  virtual bool InIsTerminal() const = 0;
  // Discards keys typed so far and waits for one, without echo.
  virtual void WaitForKey() = 0;
};

// The process's own standard input, output and error.
class StandardConsole : public ConsoleHost {
 public:
  void WriteOut(std::string_view bytes) override;
  void WriteError(std::string_view bytes) override;
  bool OutIsTerminal() const override;
  bool InIsTerminal() const override;
  void WaitForKey() override;
};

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
