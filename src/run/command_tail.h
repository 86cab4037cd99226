#pragma once
#include <string>
#include <string_view>

#include "board/file_names.h"

namespace brelvik {

// What a command tail asks for. Only a tail that is exactly one of the three option
// words (blanks around it aside) is an option; every other tail is the log's path.
enum class TailRequest { kRun, kNoLog, kHelp, kVersion };

TailRequest ReadCommandTail(std::string_view command_tail);

// The log's name as the user typed it, for the lookup (the host's names come before the
// board's capitals): leading blanks skipped, cut at CR or NUL; trailing blanks and inner
// words stay part of the one path.
std::string LogNameAsTyped(std::string_view command_tail);

// Whether a log name that cannot be opened was most likely an option mistyped: it
// begins with `-`, or on Windows with `/` (`brelvik /help`).
bool LooksLikeAnOption(std::string_view typed, NameHost host = kThisHost);

// How to call the program, several lines each ending in LF.
std::string_view UsageText();
// "brelvik 1.0.0" and LF.
std::string_view VersionText();

}  // namespace brelvik
