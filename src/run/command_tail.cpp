/*
 * Sorts the command tail into help, version, no log or a run, and holds the texts for the first
 * two. ReadCommandTail only classifies; for a run the path comes from LogNameAsTyped, given the
 * same tail. Nothing here opens a file or keeps state.
 */
#include "run/command_tail.h"

#include "board/file_names.h"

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

// Adjacent literals join at compile time, so the macros must stay string literals.
constexpr std::string_view kUsage =
    "usage: brelvik ACTIVITY-LOG\n"
    "       brelvik " BRELVIK_OPTIONS "\n"
    "Reads brelvik1.cfg and brelvik2.cfg in the current directory, counts the doors run in\n"
    "the activity log and writes the two bulletins named in brelvik1.cfg.\n" BRELVIK_MANUAL "\n";

constexpr std::string_view kVersion = "brelvik " BRELVIK_VERSION "\n";

}  // namespace

TailRequest ReadCommandTail(std::string_view command_tail) {
  // Shares the path's cut rule, so blanks followed by CR also count as no log.
  if (LogNameAsTyped(command_tail).empty()) return TailRequest::kNoLog;
  std::string_view word = command_tail;
  while (!word.empty() && word.front() == ' ') word.remove_prefix(1);
  while (!word.empty() && word.back() == ' ') word.remove_suffix(1);
  // Compares the whole word: "--help x" is a path to run.
  if (word == "--help" || word == "/?") return TailRequest::kHelp;
  if (word == "--version") return TailRequest::kVersion;
  return TailRequest::kRun;
}

std::string LogNameAsTyped(std::string_view command_tail) {
  std::size_t start = 0;
  while (start < command_tail.size() && command_tail[start] == ' ') ++start;
  // For "  a b \rz" start is 2 and end 6, giving "a b ".
  std::size_t end = start;
  while (end < command_tail.size() && command_tail[end] != '\r' && command_tail[end] != '\0') ++end;
  return std::string(command_tail.substr(start, end - start));
}

// A leading slash is an ordinary absolute path on POSIX.
bool LooksLikeAnOption(std::string_view typed, NameHost host) {
  return typed.starts_with('-') || (host == NameHost::kWindows && typed.starts_with('/'));
}

std::string_view UsageText() { return kUsage; }
std::string_view VersionText() { return kVersion; }

}  // namespace brelvik
