#pragma once
// The board's file-name rules (drive letters, capitals, 8.3 levels, 129 characters) as
// pure functions: what a name means. Finding it on disk is files/name_lookup.h's.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "text/result.h"

namespace brelvik {

struct FileName {
  std::string drive;  // "C:" when the name gives a drive, else empty
  bool absolute = false;
  // Levels of the current directory that leading ".." levels climb above the name.
  int parent_levels = 0;
  // Each level as the host spells it. The first `host_levels` exist on the host exactly
  // as written and are taken as they are; the rest went through the rules: 8.3 form,
  // padding blanks and a bare dot gone. `written` keeps the case the name was written
  // in; `capitals` is what the board sees.
  std::vector<std::string> written;
  std::vector<std::string> capitals;
  std::size_t host_levels = 0;
  // The whole name after the rules, as the board counts it ("C:\\BBS\\ACTIVITY.LOG"),
  // the host's levels as they are.
  std::string board_form;
  // The first separator the name was written with, so messages show it the same way.
  char separator = '\\';
  // A level lost characters to the 8.3 cut or had a dot put in: `activity.log-20031128`
  // names ACTIVITY.LOG. Blanks that only pad a part do not count.
  bool shortened = false;
};

// Whether the directory that the host levels of `so_far` name holds an entry called
// exactly `level`: the host's answer, asked level by level until it says no.
using ExactEntryProbe = std::function<bool(const FileName& so_far, std::string_view level)>;

// The name under the rules. With a probe, each level that the host has exactly as
// written is taken as it is, and the rules apply from the first level it lacks: only
// that rest is checked and counted toward the 129 characters. `.` and `..` always
// follow the rules. A name the rules refuse is a kInvalidName problem.
Result<FileName> NormalizeFileName(std::string_view name, const ExactEntryProbe& exact = {});

// The name as it is looked up, for messages: drive, levels in their 8.3 form in the case
// they were written, `.` and `..` resolved, joined by the name's own separator
// ("logs/longdirectoryname/x.log" shows as "logs/longdire.cto/x.log").
std::string LookedUpName(const FileName& name);

// The name the rules made of it, for messages beside the name as written: the host's
// levels as they are, the rest in capitals ("/srv/nordlys-board/LOGS/ACTIVITY.LOG").
std::string RulesFormOf(const FileName& name);

// Letters a to z in capitals, every other byte as it is.
char Capital(char c);

}  // namespace brelvik
