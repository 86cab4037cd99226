#pragma once
// The board's file-name rules (drive letters, capitals, 8.3 levels, 129 characters) as
// pure functions: what a name means. Finding it on disk is the host's (host/host.h).
#include <string>
#include <string_view>
#include <vector>

namespace brelvik {

struct FileName {
  std::string drive;  // "C:" when the name gives a drive, else empty
  bool absolute = false;
  // Levels of the current directory that leading ".." levels climb above the name.
  int parent_levels = 0;
  // Each level as the host spells it: 8.3 form, padding blanks and a bare dot gone.
  // `written` keeps the case the name was written in; `capitals` is what the board sees.
  std::vector<std::string> written;
  std::vector<std::string> capitals;
  // The whole name after the rules, as the board counts it ("C:\BBS\ACTIVITY.LOG").
  std::string board_form;
};

struct NameCheck {
  FileName name;
  std::string error;  // empty when the name is valid
};

NameCheck NormalizeFileName(std::string_view name);

// Letters a to z in capitals, every other byte as it is.
char Capital(char c);

}  // namespace brelvik
