#include "run/command_tail.h"

namespace brelvik {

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

}  // namespace brelvik
