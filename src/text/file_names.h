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
  // The first separator the name was written with, so messages show it the same way.
  char separator = '\\';
  // A level lost characters to the 8.3 cut or had a dot put in: `activity.log-20031128`
  // names ACTIVITY.LOG. Blanks that only pad a part do not count.
  bool shortened = false;
};

struct NameCheck {
  FileName name;
  std::string error;  // empty when the name is valid
};

NameCheck NormalizeFileName(std::string_view name);

// The name as it is looked up, for messages: drive, levels in their 8.3 form in the case
// they were written, `.` and `..` resolved, joined by the name's own separator
// ("logs/longdirectoryname/x.log" shows as "logs/longdire.cto/x.log").
std::string LookedUpName(const FileName& name);

// Letters a to z in capitals, every other byte as it is.
char Capital(char c);

}  // namespace brelvik
