#include "files/name_lookup.h"

#include <optional>
#include <vector>

namespace brelvik {

namespace {

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Capital(a[i]) != Capital(b[i])) return false;
  }
  return true;
}

// The entry of `dir` that names a level, none when no entry does. A directory that
// cannot be read is a problem, never "no such entry": taking it for one would create a
// second, differently-cased bulletin beside the existing one.
Result<std::optional<std::string>> FindEntry(FileSystem& files, const std::string& dir,
                                             const std::string& written,
                                             const std::string& capitals) {
  Result<FileStatus> found = files.Status(dir + written);
  if (found) return std::optional<std::string>(written);
  if (files.MatchesCaseItself()) {
    // Not to be opened (in use without sharing) is not missing.
    if (!found.Is(ProblemKind::kNotFound)) found = files.EntryStatus(dir + written);
    if (found) return std::optional<std::string>(written);
    if (found.Is(ProblemKind::kNotFound)) return std::optional<std::string>();
    return found.problem();
  }
  if (found.Is(ProblemKind::kNotFound) && capitals != written) {
    found = files.Status(dir + capitals);
    if (found) return std::optional<std::string>(capitals);
  }
  if (!found.Is(ProblemKind::kNotFound)) return found.problem();
  Result<std::vector<std::string>> entries = files.ListDirectory(dir.empty() ? "." : dir);
  if (!entries) return entries.problem();
  std::optional<std::string> best;
  for (const std::string& candidate : *entries) {
    if (SameIgnoringCase(candidate, capitals) && (!best || candidate < *best)) best = candidate;
  }
  return best;
}

// The levels of the current directory that a leading ".." may climb.
Result<int> CurrentDirectoryDepth(FileSystem& files, std::string_view drive) {
  Result<std::string> current = files.CurrentDirectory(drive);
  if (!current) return current.problem();
  std::string_view path = *current;
  if (path.size() >= 2 && path[1] == ':') path.remove_prefix(2);
  int depth = 0;
  for (std::size_t i = 0; i < path.size(); ++i) {
    bool separator = path[i] == '/' || path[i] == '\\';
    if (!separator && (i == 0 || path[i - 1] == '/' || path[i - 1] == '\\')) ++depth;
  }
  return depth;
}

// The directory that the first `levels` levels of `name` name, absolute where the host
// says where the current directory is.
std::string PlaceForMessages(FileSystem& files, const FileName& name, std::size_t levels) {
  std::string dir = files.DirectoryPath(name, levels);
  if (!name.absolute) {
    Result<std::string> current = files.CurrentDirectory(name.drive);
    if (!current) return dir.empty() ? "the current directory" : dir;
    if (dir.empty()) return *current;
    dir = *current + (current->ends_with(dir.back()) ? "" : std::string(1, dir.back())) + dir;
  }
  if (dir.size() > 1 && (dir.back() == '/' || dir.back() == '\\')) dir.pop_back();
  return dir;
}

}  // namespace

Result<FileName> CheckName(FileSystem& files, std::string_view name) {
  Result<std::string> unquoted = Unquoted(name);
  if (!unquoted) return unquoted.problem();
  return NormalizeFileName(*unquoted, [&files](const FileName& so_far, std::string_view level) {
    std::string path = files.DirectoryPath(so_far, so_far.host_levels);
    path += level;
    return files.EntryStatus(path).ok();
  });
}

Result<FoundPath> FindPath(FileSystem& files, const FileName& name, NameUse use) {
  if (name.parent_levels > 0) {
    Result<int> depth = CurrentDirectoryDepth(files, name.drive);
    if (!depth) return depth.problem();
    if (name.parent_levels > *depth) {
      return Problem{ProblemKind::kInvalidName, "'..' above the root directory"};
    }
  }
  const std::size_t last = name.written.size() - 1;
  FileName found = name;  // each level as the host has it, once looked up
  const Problem missing{ProblemKind::kNotFound, files.Reason(ProblemKind::kNotFound)};
  bool exists = false;
  for (std::size_t i = name.host_levels; i <= last; ++i) {
    const std::string dir = files.DirectoryPath(found, i);
    auto entry = FindEntry(files, dir, name.written[i], name.capitals[i]);
    if (!entry) return entry.problem();
    if (*entry) {
      found.written[i] = **entry;
      exists = i == last;
      continue;
    }
    // The board would have cut the level to 8.3; on a host that keeps long names that
    // cut is another file, which is neither read nor replaced in the name's stead.
    if (!name.short_forms[i].empty()) {
      auto other = FindEntry(files, dir, name.short_forms[i], name.short_forms[i]);
      if (!other) return other.problem();
      if (*other) {
        const std::string written = LookedUpName(name, i + 1);
        const std::string cut = ShortFormOf(name, i + 1);
        // A new bulletin beside the one the board wrote under its 8.3 name: both ways on.
        const std::string way =
            i == last && use == NameUse::kCreateOrReplace
                ? "to keep writing that file, write \"" + cut + "\"; to make \"" + written +
                      "\", move that file away first; or write another name"
                : "write the name you mean";
        return Problem{ProblemKind::kInvalidName,
                       std::string(i < last ? "no directory" : "no file") + " is named \"" +
                           written + "\"; its 8.3 form \"" + cut + "\" is another file: " + way};
      }
    }
    // A bulletin would be made under its name once its directory is there: say which
    // one is not.
    if (i < last && use == NameUse::kCreateOrReplace) {
      return Problem{ProblemKind::kNotFound, "there is no directory \"" + name.written[i] +
                                                 "\" in " + PlaceForMessages(files, found, i)};
    }
    if (i < last || use == NameUse::kOpenExisting) return missing;
  }
  return FoundPath{files.DirectoryPath(found, last) + found.written[last], exists};
}

}  // namespace brelvik
