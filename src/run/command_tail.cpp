#include "run/command_tail.h"

#include "text/file_names.h"

namespace brelvik {

std::string LogNameAsTyped(std::string_view command_tail) {
  std::size_t start = 0;
  while (start < command_tail.size() && command_tail[start] == ' ') ++start;
  std::size_t end = start;
  while (end < command_tail.size() && command_tail[end] != '\r' && command_tail[end] != '\0') ++end;
  return std::string(command_tail.substr(start, end - start));
}

std::string FormLogPath(std::string_view command_tail) {
  std::string path = LogNameAsTyped(command_tail);
  for (char& c : path) c = Capital(c);
  return path;
}

}  // namespace brelvik
