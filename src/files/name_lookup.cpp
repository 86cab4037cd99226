#include "files/name_lookup.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace brelvik {

namespace {

// The directory that the first `levels` levels of `name` name as the host spells it,
// ending in a separator, or empty.
std::string DirectoryPath(const NameProbes& files, const FileName& name, std::size_t levels) {
  if (files.Spelling() == NameHost::kWindows) {
    std::string path = name.drive;
    if (name.absolute) path += '\\';
    for (int i = 0; i < name.parent_levels; ++i) path += "..\\";
    for (std::size_t i = 0; i < levels; ++i) path += name.written[i] + '\\';
    return path;
  }
  // Drive letters name the one tree.
  std::string dir = name.absolute ? "/" : "";
  for (int i = 0; i < name.parent_levels; ++i) dir += "../";
  for (std::size_t i = 0; i < levels; ++i) dir += name.written[i] + "/";
  return dir;
}

// The entry of `dir` that names a level, or kNotFound in the host's words when no entry
// does. A directory that cannot be read is a problem, never "no such entry": taking it
// for one would create a second, differently-cased bulletin beside the existing one.
Result<std::string> FindEntry(FileSystem& files, Directory& dir, const std::string& written,
                              const std::string& capitals) {
  Result<FileStatus> found = files.StatusAt(dir, written);
  if (found) return written;
  // Not to be opened (in use without sharing) is not missing, and the host matches case.
  if (files.Spelling() == NameHost::kWindows) return found.problem();
  if (found.Is(ProblemKind::kNotFound) && capitals != written) {
    found = files.StatusAt(dir, capitals);
    if (found) return capitals;
  }
  if (!found.Is(ProblemKind::kNotFound)) return found.problem();
  Result<std::vector<std::string>> entries = files.ListDirectory(dir);
  if (!entries) return entries.problem();
  std::optional<std::string> best;
  for (const std::string& candidate : *entries) {
    if (SameIgnoringCase(candidate, capitals) && (!best || candidate < *best)) best = candidate;
  }
  if (best) return *best;
  return found.problem();
}

// The levels of the current directory that a leading ".." may climb.
Result<int> CurrentDirectoryDepth(NameProbes& files, std::string_view drive) {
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
std::string PlaceForMessages(NameProbes& files, const FileName& name, std::size_t levels) {
  std::string dir = DirectoryPath(files, name, levels);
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

Result<FileName> CheckName(NameProbes& files, std::string_view name) {
  Result<std::string> unquoted = Unquoted(name);
  if (!unquoted) return unquoted.problem();
  return NormalizeFileName(*unquoted, [&files](const FileName& so_far, std::string_view level) {
    std::string path = DirectoryPath(files, so_far, so_far.host_levels);
    path += level;
    return files.EntryStatus(path).ok();
  });
}

Result<Located> Locate(FileSystem& files, const FileName& name, NameUse use,
                       const StepCheck& check, bool* found_last) {
  if (name.parent_levels > 0) {
    Result<int> depth = CurrentDirectoryDepth(files, name.drive);
    if (!depth) return depth.problem();
    if (name.parent_levels > *depth) {
      return Problem{ProblemKind::kInvalidName, "'..' above the root directory"};
    }
  }
  const std::size_t last = name.written.size() - 1;
  // The walk starts where the host's levels lead, and its last level at the latest.
  const std::size_t first = std::min(name.host_levels, last);
  FileName found = name;  // each level as the host has it, once looked up
  bool exists = name.host_levels == name.written.size();  // the host has it as written
  bool unused = false;
  bool& told = found_last != nullptr ? *found_last : unused;
  told = exists;
  auto find = [&](Directory& dir, std::size_t index) -> Result<std::string> {
    const std::size_t i = first + index;
    if (i < name.host_levels) return name.written[i];
    Result<std::string> entry = FindEntry(files, dir, name.written[i], name.capitals[i]);
    if (entry) {
      found.written[i] = *entry;
      exists = i == last;
      told = exists;
      return entry;
    }
    if (!entry.Is(ProblemKind::kNotFound)) return entry.problem();
    // The board would have cut the level to 8.3; on a host that keeps long names that
    // cut is another file, which is neither read nor replaced in the name's stead.
    if (!name.short_forms[i].empty()) {
      Result<std::string> other = FindEntry(files, dir, name.short_forms[i], name.short_forms[i]);
      if (!other && !other.Is(ProblemKind::kNotFound)) return other.problem();
      if (other) {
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
    if (i < last || use == NameUse::kOpenExisting) return entry.problem();
    return name.written[i];  // made under its name as written
  };
  std::string start = DirectoryPath(files, name, first);
  if (start.empty()) start = ".";
  const std::vector<std::string> levels(
      name.written.begin() + static_cast<std::ptrdiff_t>(first), name.written.end());
  Result<Place> place = Walk(files, start, check, levels, find);
  if (!place) return place.problem();
  return Located{std::move(*place), DirectoryPath(files, found, last) + found.written[last], exists};
}

}  // namespace brelvik
