#include "run/command_tail.h"

namespace brelvik {

namespace {

// The Windows archive has no manual page, so there the usage points at the manual
// that comes beside the program. A POSIX shell would take /? for a file-name pattern.
#if defined(_WIN32)
#define BRELVIK_OPTIONS "--help | /? | --version"
#define BRELVIK_MANUAL "The manual is brelvik.html, beside brelvik.exe in its archive."
#else
#define BRELVIK_OPTIONS "--help | --version"
#define BRELVIK_MANUAL "See man brelvik."
#endif

constexpr std::string_view kUsage =
    "usage: brelvik ACTIVITY-LOG\n"
    "       brelvik " BRELVIK_OPTIONS "\n"
    "Reads brelvik1.cfg and brelvik2.cfg in the current directory, counts the doors run in\n"
    "the activity log and writes the two bulletins named in brelvik1.cfg.\n" BRELVIK_MANUAL "\n";

constexpr std::string_view kVersion = "brelvik " BRELVIK_VERSION "\n";

}  // namespace

TailRequest ReadCommandTail(std::string_view command_tail) {
  if (FormLogPath(command_tail).empty()) return TailRequest::kNoLog;
  std::string_view word = command_tail;
  while (!word.empty() && word.front() == ' ') word.remove_prefix(1);
  while (!word.empty() && word.back() == ' ') word.remove_suffix(1);
  if (word == "--help" || word == "/?") return TailRequest::kHelp;
  if (word == "--version") return TailRequest::kVersion;
  return TailRequest::kRun;
}

std::string FormLogPath(std::string_view command_tail) {
  std::size_t start = 0;
  while (start < command_tail.size() && command_tail[start] == ' ') ++start;
  std::string path;
  for (std::size_t i = start; i < command_tail.size(); ++i) {
    char c = command_tail[i];
    if (c == '\r' || c == '\0') break;
    path += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return path;
}

std::string_view UsageText() { return kUsage; }
std::string_view VersionText() { return kVersion; }

}  // namespace brelvik
