#pragma once
// The two ways a run stops early. Only RunSequence catches them.
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "text/text.h"

namespace brelvik {

// Any failed operation: a file that cannot be opened, read, written or closed, a line
// or text over the limit, a settings file that is too short. The message is what the
// sysop reads after "brelvik: ".
class Failure : public std::runtime_error {
 public:
  explicit Failure(const std::string& message) : std::runtime_error(message) {}
};

// Which kind of file a line-end failure is in: a settings file may be converted in
// place; a log never is (the board may be writing it), so its advice reads a copy.
enum class LineEndFile { kSettings, kLog };

// A text file saved with Unix line ends: a line holds a line feed, since a lone LF ends
// no line. `Fault()` says which line and how ("line 3 holds a line feed"); `Paths()` are
// the files on the host, for the run sequence to say how to convert them (the settings
// files that both have the fault, given one command).
class LineEndFailure : public Failure {
 public:
  LineEndFailure(const std::string& message, std::string fault, std::vector<std::string> paths,
                 LineEndFile file)
      : Failure(message), fault_(std::move(fault)), paths_(std::move(paths)), file_(file) {}
  const std::string& Fault() const { return fault_; }
  const std::string& Path() const { return paths_.front(); }
  const std::vector<std::string>& Paths() const { return paths_; }
  LineEndFile File() const { return file_; }

 private:
  std::string fault_;
  std::vector<std::string> paths_;
  LineEndFile file_;
};

// A text file in another encoding than code page 437, told by its byte-order mark.
// `Path()` is the file on the host, for the run sequence to say how to save it as 437.
class EncodingFailure : public Failure {
 public:
  EncodingFailure(const std::string& message, std::string path, TextEncoding encoding)
      : Failure(message), path_(std::move(path)), encoding_(encoding) {}
  const std::string& Path() const { return path_; }
  TextEncoding Encoding() const { return encoding_; }

 private:
  std::string path_;
  TextEncoding encoding_;
};

// Ctrl-C (our Ctrl-Break), or a signal that stops the run as it does, was noticed
// between steps or lines.
class Interrupted : public std::exception {
 public:
  explicit Interrupted(int signal) : signal_(signal) {}
  const char* what() const noexcept override { return "interrupted"; }
  // The signal's number: the exit status is 128 + it.
  int Signal() const { return signal_; }

 private:
  int signal_;
};

// Likely mistakes that the run can live with, in the order they were noticed: the one
// list the run owns and shows once it has ended ("brelvik: warning: ...").
using Warnings = std::vector<std::string>;

// Every "cannot <do> <file>: <reason>" the sysop reads is worded here.
inline Failure Cannot(std::string_view action, std::string_view file, std::string_view reason) {
  std::string message = "cannot ";
  message.append(action).append(" ").append(file).append(": ").append(reason);
  return Failure(message);
}

// How messages name a file: its role and its name in quotes.
inline std::string FileDescription(std::string_view role, std::string_view name) {
  std::string text(role);
  text += " \"";
  text += name;
  text += '"';
  return text;
}

}  // namespace brelvik
