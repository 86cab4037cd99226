#pragma once
// The board's file-name rules (drive letters, capitals, characters, 129 characters) as
// pure functions: what a name means. The host keeps long names, so a level is used as
// written, never cut to 8.3; its 8.3 form is kept only so that the lookup can refuse a
// name that the board would have read as another file. Finding it on disk is
// files/name_lookup.h's.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "text/result.h"

namespace brelvik {

// Whose spelling of names a name is read in: quotes and network paths are Windows'.
enum class NameHost { kPosix, kWindows };
#if defined(_WIN32)
inline constexpr NameHost kThisHost = NameHost::kWindows;
#else
inline constexpr NameHost kThisHost = NameHost::kPosix;
#endif

struct FileName {
  // "C:" when the name gives a drive; on Windows a network path's share
  // (`\\server\bbs`, `\\?\C:`) as written. Else empty.
  std::string drive;
  bool absolute = false;
  // Levels of the current directory that leading ".." levels climb above the name.
  int parent_levels = 0;
  // Each level as the host spells it. The first `host_levels` exist on the host exactly
  // as written and are taken as they are; the rest went through the rules, which drop
  // only what pads a FAT name: blanks at the end of either part, a dot with nothing
  // after it. `written` keeps the case the name was written in; `capitals` is what the
  // board sees.
  std::vector<std::string> written;
  std::vector<std::string> capitals;
  // Each level's 8.3 form in capitals where that is another name than the level
  // (`ACTIVITY.LOG` for `activity.log-20261224`); empty for the host's levels, for
  // those the cut leaves as they are and for those it would refuse (a second dot).
  std::vector<std::string> short_forms;
  std::size_t host_levels = 0;
  // The whole name after the rules, as it counts toward the 129 characters
  // ("C:\\BBS\\ACTIVITY.LOG"), the host's levels as they are.
  std::string board_form;
  // The first separator the name was written with, so messages show it the same way.
  char separator = '\\';
};

// Whether the directory that the host levels of `so_far` name holds an entry called
// exactly `level`: the host's answer, asked level by level until it says no.
using ExactEntryProbe = std::function<bool(const FileName& so_far, std::string_view level)>;

// The name under the rules. With a probe, each level that the host has exactly as
// written is taken as it is, and the rules apply from the first level it lacks: only
// that rest is checked and counted toward the 129 characters. `.` and `..` always
// follow the rules. A name the rules refuse is a kInvalidName problem.
// On Windows a name may begin with `\\server\share` (or `\\?\C:`, `\\?\UNC\server\share`),
// which stands where a drive would; a device path (`\\.\`) is refused, saying why.
Result<FileName> NormalizeFileName(std::string_view name, const ExactEntryProbe& exact = {},
                                   NameHost host = kThisHost);

// On Windows a name in double quotes, as cmd, Explorer and launchers pass a path with
// blanks, is what stands between them; blanks after the closing quote are dropped. A
// quote left open, or anything else after it, is a kInvalidName problem. A quote is no
// part of a valid name there, so every other name is returned as it is, as on POSIX.
Result<std::string> Unquoted(std::string_view name, NameHost host = kThisHost);

// A name for messages: without the blanks at its end, which the lookup ignores.
std::string_view WithoutTrailingBlanks(std::string_view name);

inline constexpr std::size_t kAllLevels = static_cast<std::size_t>(-1);

// The name as it is looked up, for messages: drive, its first `levels` levels in the
// case they were written, padding gone, `.` and `..` resolved, joined by the name's own
// separator ("./logs/doors.txt " shows as "logs/doors.txt").
std::string LookedUpName(const FileName& name, std::size_t levels = kAllLevels);

// The name the rules made of it, for messages beside the name as written: the host's
// levels as they are, the rest in capitals ("/srv/nordlys-board/LOGS/ACTIVITY.LOG").
std::string RulesFormOf(const FileName& name);

// The first `levels` levels as the board would have cut them: the host's levels as they
// are, the rest in capitals, each in its 8.3 form where it has one
// ("logs/activity.log-20261224" is "logs/ACTIVITY.LOG").
std::string ShortFormOf(const FileName& name, std::size_t levels = kAllLevels);

// Letters a to z in capitals, every other byte as it is.
char Capital(char c);
// Whether two names differ at most in the case of a to z, as the board reads names.
bool SameIgnoringCase(std::string_view a, std::string_view b);

}  // namespace brelvik
