#pragma once
#include <string>
#include <string_view>

namespace brelvik {

// The host has split the command line already; the tail is its words after the
// program's name, joined by single blanks.
std::string JoinArguments(int argc, const char* const* argv);

// Leading blanks skipped, cut at CR or NUL, a-z in capitals; trailing blanks and inner
// words stay part of the one path.
std::string FormLogPath(std::string_view command_tail);

}  // namespace brelvik
