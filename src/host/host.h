#pragma once
// Everything the program asks of its host, with one file per host: posix.cpp and
// windows.cpp. Nothing else calls the operating system. Its files are file_system.h's.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/failure.h"

#include "text/text.h"

namespace brelvik {

// The command tail: the command line after the program's name. On POSIX the host has
// split it into words already; they are joined by single blanks.
std::string HostCommandTail(int argc, const char* const* argv);

// Once, from main: Ctrl-C (and Ctrl-Break) handling, the signals that stop the run as it
// does (SIGTERM, SIGHUP and the other ones whose default is to end the process, unless
// they were ignored when we started), and whatever else the host needs so that a failing
// write fails rather than ends the process. Standard streams that are closed are opened
// on the null device, so that no file the run opens takes their place.
void PrepareHost();

// The console: the process's standard streams. Tests give a fake.
class ConsoleHost {
 public:
  virtual ~ConsoleHost() = default;
  virtual void WriteOut(std::string_view bytes) = 0;
  virtual void WriteError(std::string_view bytes) = 0;
  virtual bool OutIsTerminal() const = 0;
  virtual bool InIsTerminal() const = 0;
  // Discards keys typed so far and waits for one, without echo. A stop signal ends the
  // wait too: 0 after a key, else that signal.
  virtual int WaitForKey() = 0;
};

class StandardConsole : public ConsoleHost {
 public:
  void WriteOut(std::string_view bytes) override;
  void WriteError(std::string_view bytes) override;
  bool OutIsTerminal() const override;
  bool InIsTerminal() const override;
  int WaitForKey() override;

 private:
  // After a stop, until when the console may still wait for room.
  std::optional<std::chrono::steady_clock::time_point> grace_;
};

// How to give the files at `paths` CR LF line ends on this host, one command for them
// all, for a message about files saved with Unix line ends or converted twice; safe to
// follow twice. A log is never changed in place (the board may be writing it): the
// advice reads a converted copy.
std::string HostLineEndAdvice(const std::vector<std::string>& paths, LineEndFile file);

// How to save the file at `path`, text in `from`, as code page 437 on this host, for a
// message about it: a command that the host has.
std::string HostCodePageAdvice(const std::string& path, TextEncoding from);

}  // namespace brelvik
