// The file-name rules on arbitrary names: never a crash, and a name that is accepted
// is at most 129 characters, in capitals, each level neither empty nor begun by a dot,
// and each 8.3 form that the lookup may refuse a real 8.3 name.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "board/file_names.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string name(reinterpret_cast<const char*>(data), size);
  brelvik::Result<brelvik::FileName> check = brelvik::NormalizeFileName(name);
  if (!check) return 0;
  const brelvik::FileName& out = *check;
  if (out.board_form.size() > 129) std::abort();
  if (out.written.empty() || out.written.size() != out.capitals.size()) std::abort();
  for (char c : out.board_form) {
    if (c >= 'a' && c <= 'z') std::abort();
  }
  if (out.short_forms.size() != out.written.size()) std::abort();
  for (const std::string& level : out.capitals) {
    if (level.empty() || level.front() == '.' || level.back() == ' ') std::abort();
    for (char c : level) {
      if (c >= 'a' && c <= 'z') std::abort();
      if (static_cast<unsigned char>(c) < 0x20 || c == '\\' || c == '/' || c == ':') std::abort();
    }
  }
  for (const std::string& level : out.short_forms) {
    if (level.empty()) continue;
    std::size_t dot = level.find('.');
    std::string_view base = std::string_view(level).substr(0, dot);
    if (base.empty() || base.size() > 8) std::abort();
    if (dot != std::string::npos) {
      std::string_view ext = std::string_view(level).substr(dot + 1);
      if (ext.empty() || ext.size() > 3 || ext.find('.') != std::string_view::npos) std::abort();
    }
    for (char c : level) {
      if (c >= 'a' && c <= 'z') std::abort();
    }
  }
  return 0;
}
