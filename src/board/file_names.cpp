/*
 * Turns a file name as typed into a FileName, and spells that back out in the forms callers need.
 * Unquoted can strip a Windows quote pair first; NormalizeFileName then takes off a drive or
 * network prefix and walks the levels from left to right. Levels that the probe finds on the host
 * are kept letter for letter; from the first one it misses, levels are checked, unpadded and put
 * in capitals. The written, capitals and short_forms lists grow and shrink together, and
 * host_levels tells how many leading levels are the host's, which is what the spelling functions
 * at the end rely on.
 */
#include "board/file_names.h"

#include <algorithm>

namespace brelvik {

namespace {

constexpr std::size_t kNameLimit = 129;
// The separators are not listed because a level is already split at them. The colon is, so a drive
// letter passes the rules only at the start of the name, where it is taken off before the levels
// are checked.
constexpr std::string_view kInvalid = "\"+,:;<=>[]|*?";

std::string Capitals(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), Capital);
  return out;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Drops spaces only, not tabs. The result is a view into the caller's characters, so it must not
// outlive them.
std::string_view TrimTrailingBlanks(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// The level as written, without the blanks that would only pad its parts and a dot with
// nothing after it.
std::string Unpadded(std::string_view level) {
  // Only the first dot divides the level: "AB .TXT " gives "AB.TXT", "NAME." gives "NAME", and "A
  // .B .C" gives "A.B .C".
  std::size_t dot = level.find('.');
  if (dot == std::string_view::npos) return std::string(TrimTrailingBlanks(level));
  std::string out(TrimTrailingBlanks(level.substr(0, dot)));
  std::string_view ext = TrimTrailingBlanks(level.substr(dot + 1));
  if (!ext.empty()) out.append(".").append(ext);
  return out;
}

// What the board's 8.3 cut makes of a level, padding gone: up to 8 characters, a dot
// before the 9th when there is none, an extension cut to 3. Empty where the cut refuses
// the level (a second dot, an extension after more than 8 characters, 8 blanks): then
// the board never read it as another file.
std::string ShortForm(std::string_view level) {
  std::string_view base = level;
  std::string_view ext;
  std::size_t dot = level.find('.');
  if (dot == std::string_view::npos) {
    if (base.size() > 8) {  // the 9th character begins the extension
      // "LONGFILENAME" becomes base "LONGFILE" and extension "NAME", which the cut to 3 below
      // makes "LONGFILE.NAM".
      ext = base.substr(8);
      base = base.substr(0, 8);
    }
  } else {
    base = level.substr(0, dot);
    ext = level.substr(dot + 1);
    // The base is measured with its blanks still on, so "ABC" and six blanks before ".TXT" is
    // refused although it unpads to "ABC.TXT".
    if (ext.find('.') != std::string_view::npos || base.size() > 8) return {};
  }
  std::string out(TrimTrailingBlanks(base));
  if (out.empty()) return {};  // blanks only
  // Cut first, then trimmed: the extension "T  X" becomes "T" and two blanks, then "T".
  std::string_view host_ext = TrimTrailingBlanks(ext.substr(0, 3));
  if (!host_ext.empty()) out.append(".").append(host_ext);
  return out;
}

bool IsDriveLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The end of the level that starts at `from` in `name`.
std::size_t LevelEnd(std::string_view name, std::size_t from) {
  while (from < name.size() && !IsSeparator(name[from])) ++from;
  // A `from` at or past the end comes back unchanged, so NetworkPrefix can step over a separator
  // that is not there and see an empty level.
  return from;
}

// How much of `name`, which begins with two separators, stands where a drive would:
// `\\server\share`, `\\?\C:` or `\\?\UNC\server\share`. The rest is a path in it.
Result<std::size_t> NetworkPrefix(std::string_view name, NameHost host) {
  auto fail = [](std::string reason) -> Result<std::size_t> {
    return Problem{ProblemKind::kInvalidName, std::move(reason)};
  };
  if (host != NameHost::kWindows) {
    return fail("a name that begins with two separators, as a Windows network path does, "
                "names nothing here: mount the share and name the file by its mount point");
  }
  constexpr const char* kLongPathsOnly =
      "a \\\\?\\ path names a file here only with a drive letter (\\\\?\\C:\\...) or a share "
      "(\\\\?\\UNC\\server\\share\\...): name the file by its drive letter";
  const std::size_t first = LevelEnd(name, 2);
  const std::string_view head = name.substr(2, first - 2);
  std::size_t server = 2;
  if (head == ".") {
    return fail("a device path (\\\\.\\...) names no file that brelvik reads or writes: name "
                "the file by its drive letter or its \\\\server\\share path");
  }
  if (head == "?") {
    // Without a separator after the "?" there is no next level, and the substr below could start
    // past the end and throw.
    if (first >= name.size()) return fail(kLongPathsOnly);
    const std::size_t second = LevelEnd(name, first + 1);
    const std::string_view level = name.substr(first + 1, second - first - 1);
    // In `\\?\C:\X` the prefix ends at 6, just before the separator, so the rest, `\X`, is read as
    // an absolute path.
    if (level.size() == 2 && IsDriveLetter(level[0]) && level[1] == ':') return second;
    if (Capitals(level) != "UNC") return fail(kLongPathsOnly);
    server = second + 1;
  }
  const std::size_t server_end = LevelEnd(name, server);
  const std::size_t share_end = LevelEnd(name, server_end + 1);
  // Refuses an empty server, a name that ends with the server, and an empty share. For
  // `\\server\share\F` the server ends at 8 and the share at 14, and 14 is returned.
  if (server_end == server || server_end >= name.size() || share_end == server_end + 1) {
    return fail("a network path needs a server and a share (\\\\server\\share\\...), "
                "then the file");
  }
  return share_end;
}

}  // namespace

std::string_view WithoutTrailingBlanks(std::string_view name) { return TrimTrailingBlanks(name); }

Result<std::string> Unquoted(std::string_view name, NameHost host) {
  // On other hosts a quote is an ordinary character here and stays in the name.
  if (host != NameHost::kWindows || !name.starts_with('"')) return std::string(name);
  const std::size_t close = name.find('"', 1);
  if (close == std::string_view::npos) {
    return Problem{ProblemKind::kInvalidName,
                   "the quote before the name is not closed: end the name with a quote"};
  }
  if (!TrimTrailingBlanks(name.substr(close + 1)).empty()) {
    return Problem{ProblemKind::kInvalidName,
                   "more than blanks after the closing quote: put the whole name, and only the "
                   "name, in one pair of quotes"};
  }
  // An empty pair of quotes gives an empty name, which NormalizeFileName refuses.
  return std::string(name.substr(1, close - 1));
}

// Changes ASCII letters only, whatever the locale; bytes of accented or multibyte characters pass
// through, and the length stays the same.
char Capital(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  // Given both ends, std::equal answers false for different lengths instead of reading past the
  // shorter text.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return Capital(x) == Capital(y); });
}

Result<FileName> NormalizeFileName(std::string_view name, const ExactEntryProbe& exact,
                                   NameHost host) {
  FileName out;
  auto fail = [](std::string reason) -> Result<FileName> {
    return Problem{ProblemKind::kInvalidName, std::move(reason)};
  };
  if (name.empty()) return fail("no file name given");

  std::string_view rest = name;
  std::string drive;
  if (rest.size() >= 2 && IsSeparator(rest[0]) && IsSeparator(rest[1])) {
    Result<std::size_t> share = NetworkPrefix(rest, host);
    if (!share) return share.problem();
    drive = std::string(rest.substr(0, *share));
    out.drive = drive;
    rest.remove_prefix(*share);
  } else if (rest.size() >= 2 && IsDriveLetter(rest[0]) && rest[1] == ':') {
    // "c:x" gives drive "C:" and a relative rest, "x". A network prefix, in contrast, keeps its
    // spelling.
    drive = Capitals(rest.substr(0, 2));
    out.drive = drive;
    rest.remove_prefix(2);
  }
  std::size_t first_separator = rest.find_first_of("\\/");
  // The first separator after the prefix joins the whole name later: "a/b\c" is spelled out with
  // "/" throughout.
  if (first_separator != std::string_view::npos) out.separator = rest[first_separator];
  if (!rest.empty() && IsSeparator(rest.front())) {
    out.absolute = true;
    rest.remove_prefix(1);
  }

  std::vector<std::string> board_levels;  // in capitals, as the 129 characters count them
  // Until a level is missing on the host, levels are the host's; from then on, the rules'.
  bool by_rules = !exact;
  std::size_t rules_from = 0;  // the first of board_levels that the rules made
  std::size_t start = 0;
  while (true) {
    std::size_t stop = start;
    while (stop < rest.size() && !IsSeparator(rest[stop])) ++stop;
    std::string_view level = rest.substr(start, stop - start);
    // Also catches a doubled separator, a trailing one, and a prefix or root with nothing after
    // it.
    if (level.empty()) return fail("an empty level in the name");
    // The probe gets the name built so far as well as the level. Once a level is missing it is not
    // asked again, even if a later ".." removes that level.
    if (!by_rules && level != "." && level != ".." && !exact(out, level)) {
      by_rules = true;
      rules_from = board_levels.size();
    }
    if (level == ".") {
      // dropped
    } else if (level == "..") {
      if (!out.written.empty()) {
        out.written.pop_back();
        out.capitals.pop_back();
        out.short_forms.pop_back();
        board_levels.pop_back();
        // Both marks must shrink with the lists, or a level added next by the rules would count as
        // the host's, or be left out of the length.
        out.host_levels = std::min(out.host_levels, out.written.size());
        rules_from = std::min(rules_from, board_levels.size());
      } else if (out.absolute) {
        return fail("'..' above the root directory");
      } else {
        // Kept as a count because there is no level to remove; Joined puts the ".." back in front,
        // while board_form leaves them out.
        ++out.parent_levels;
      }
    } else if (!by_rules) {
      out.written.emplace_back(level);
      out.capitals.emplace_back(level);
      out.short_forms.emplace_back();
      board_levels.emplace_back(level);
      // A host level skips the checks below, so an existing entry may begin with a dot or hold a
      // character the rules refuse.
      out.host_levels = out.written.size();
    } else {
      // Unsigned, because with a signed char the bytes from 0x80 up would be negative and pass for
      // control characters.
      for (unsigned char c : level) {
        if (c < 0x20) return fail("a control character in the name");
        if (kInvalid.find(static_cast<char>(c)) != std::string_view::npos) {
          return fail(std::string("the character '") + static_cast<char>(c) +
                      "' is not allowed in a name");
        }
      }
      if (level.front() == '.') return fail("a name may not begin with a dot");
      std::string unpadded = Unpadded(level);
      // A level such as " .TXT" passes the dot check above, but loses its blank base and is left
      // as ".TXT".
      if (unpadded.empty() || unpadded.front() == '.') return fail("a name of blanks only");
      std::string capitals = Capitals(unpadded);
      // Made from the level as typed, not the unpadded one, because blanks count toward the 8
      // characters.
      std::string short_form = Capitals(ShortForm(level));
      // Empty means that the cut refused the level or changed nothing; either way ShortFormOf
      // falls back to the capitals.
      out.short_forms.push_back(short_form == capitals ? std::string() : std::move(short_form));
      board_levels.push_back(capitals);
      out.capitals.push_back(std::move(capitals));
      out.written.push_back(std::move(unpadded));
    }
    if (stop == rest.size()) break;
    start = stop + 1;
  }
  if (out.written.empty()) return fail("the name names a directory, not a file");

  out.board_form = drive;
  if (out.absolute) out.board_form += '\\';
  // Only what the rules made counts toward the limit: the host's own levels are its.
  std::size_t counted = 0;
  for (std::size_t i = 0; i < board_levels.size(); ++i) {
    if (i > 0) out.board_form += '\\';
    out.board_form += board_levels[i];
    // The 1 is for the separator: after a host level "Data", "LOG.TXT" counts 8.
    if (rules_from > 0 && i >= rules_from) counted += 1 + board_levels[i].size();
  }
  // With no host level in front, drive and root count too: "C:\A.TXT" is 8. A name made wholly of
  // host levels also gets here, but by_rules is then false and no limit applies.
  if (rules_from == 0) counted = out.board_form.size();
  if (by_rules && counted > kNameLimit) {
    return fail("the name is longer than " + std::to_string(kNameLimit) + " characters");
  }
  return out;
}

namespace {

// Drive, root, the ".." above the name and its first `levels` levels, each as `level`
// spells it, joined by the name's own separator.
template <typename LevelText>
std::string Joined(const FileName& name, std::size_t levels, LevelText level) {
  std::string shown = name.drive;
  if (name.absolute) shown += name.separator;
  for (int i = 0; i < name.parent_levels; ++i) shown.append("..").push_back(name.separator);
  // Lets callers pass kAllLevels, and keeps the index given to `level` inside the lists. With 0
  // levels only the drive, root and ".." part is left.
  levels = std::min(levels, name.written.size());
  for (std::size_t i = 0; i < levels; ++i) {
    if (i > 0) shown += name.separator;
    shown += level(i);
  }
  return shown;
}

}  // namespace

std::string RulesFormOf(const FileName& name) {
  return Joined(name, kAllLevels, [&name](std::size_t i) -> const std::string& {
    // The host's levels keep their case, since they were found under that exact spelling.
    return i < name.host_levels ? name.written[i] : name.capitals[i];
  });
}

std::string LookedUpName(const FileName& name, std::size_t levels) {
  return Joined(name, levels, [&name](std::size_t i) -> const std::string& {
    return name.written[i];
  });
}

std::string ShortFormOf(const FileName& name, std::size_t levels) {
  return Joined(name, levels, [&name](std::size_t i) -> const std::string& {
    // A host level has no short form: "Data\longfilename" with only "Data" found gives
    // "Data\LONGFILE.NAM".
    if (i < name.host_levels) return name.written[i];
    return name.short_forms[i].empty() ? name.capitals[i] : name.short_forms[i];
  });
}

}  // namespace brelvik
