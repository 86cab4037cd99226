#pragma once
#include <string>
#include <string_view>

namespace brelvik {

// Leading blanks skipped, cut at CR or NUL, a-z in capitals; trailing blanks and inner
// words stay part of the one path.
std::string FormLogPath(std::string_view command_tail);
// The same before the capitals: the log's name as the user typed it.
std::string LogNameAsTyped(std::string_view command_tail);

}  // namespace brelvik
