/*
 * Follows a path one level at a time through open directory handles and gives the place where it
 * ends: an open directory, a name in it and that entry's status. Link targets are read and
 * followed here, their levels joining the stack of those still to take, so the caller's check sees
 * links as well as directories. The check can refuse a step, which ends the walk with its problem.
 * The last entry is looked at but not opened, and it may be missing, as a file yet to be made is.
 */
#include "files/walk.h"

#include <optional>
#include <utility>
#include <vector>

namespace brelvik {

namespace {

constexpr int kMostLinks = 40;  // as the kernel allows on one lookup

// "/srv/bbs/" as messages name a directory: "/srv/bbs".
std::string Shown(const std::string& dir_path) {
  // No path at all means the current directory; "/" keeps its slash, since without it nothing
  // would be left.
  if (dir_path.empty()) return ".";
  if (dir_path.size() > 1 && dir_path.back() == '/') return dir_path.substr(0, dir_path.size() - 1);
  return dir_path;
}

std::string ParentPath(const std::string& dir_path) {
  if (dir_path.size() <= 1) return "/";
  // Starting at size - 2 skips the closing slash: in "/srv/bbs/" the search from index 7 finds the
  // slash at 4, which leaves "/srv/".
  std::size_t slash = dir_path.rfind('/', dir_path.size() - 2);
  return slash == std::string::npos ? "/" : dir_path.substr(0, slash + 1);
}

constexpr std::size_t kNotLookedUp = static_cast<std::size_t>(-1);

// A level still to take: as it is, or (`found`) one of the walk's own, given to its find.
struct Level {
  std::string name;
  std::size_t found = kNotLookedUp;
};

// A link's target, split; its levels go on `rest`, the next one last.
void PushLevels(std::vector<Level>& rest, const std::string& text) {
  std::vector<std::string> levels;
  // The end of the text counts as a slash, and empty levels are dropped: "/a//b/" gives a and b.
  for (std::size_t at = 0; at <= text.size();) {
    std::size_t slash = std::min(text.find('/', at), text.size());
    if (slash > at) levels.push_back(text.substr(at, slash - at));
    at = slash + 1;
  }
  // Pushed in reverse because the walk takes from the back: "a/b" put on a stack holding c leaves
  // c, b, a.
  for (auto level = levels.rbegin(); level != levels.rend(); ++level) rest.push_back({*level});
}

// Good for one Run only, since the Place it returns takes the directory handle with it.
class Walker {
 public:
  Walker(WalkPrimitives& files, const StepCheck& check) : files_(files), check_(check) {}

  Result<Place> Run(const std::string& path, const std::vector<std::string>& own,
                    const LevelFind& find) {
    Result<WalkStart> start = files_.StartWalk(path);
    if (!start) return start.problem();
    if (auto entered = Enter(std::move(start->dir), start->dir_path); !entered) {
      return entered.problem();
    }
    // A relative path never passes through the directories above its start, so they are climbed
    // and checked separately.
    if (start->relative) {
      if (auto above = CheckAbove(); !above) return above.problem();
    } else if (auto checked = Check(StepKind::kStart, Shown(at_path_), *at_status_); !checked) {
      return checked.problem();
    }
    // The walk's own levels go in first and so come off last: path levels srv, bbs with own levels
    // x, y are stacked as y, x, bbs, srv.
    std::vector<Level> rest;
    for (std::size_t i = own.size(); i-- > 0;) rest.push_back({own[i], i});
    for (auto level = start->levels.rbegin(); level != start->levels.rend(); ++level) {
      rest.push_back({*level});
    }
    const char separator = start->separator;
    for (int links = 0; !rest.empty();) {
      std::string level;
      // Named only now, when the walk stands in the directory where `find` has to look.
      if (Result<void> named = NameOf(rest.back(), find, level); !named) return named.problem();
      rest.pop_back();
      if (level == ".") continue;
      if (level == "..") {
        // Every directory above this one was checked on the way here.
        auto parent = files_.OpenParent(*at_);
        if (!parent) return parent.problem();
        if (auto entered = Enter(std::move(*parent), ParentPath(at_path_)); !entered) {
          return entered.problem();
        }
        continue;
      }
      const bool last = rest.empty();
      Result<FileStatus> entry = files_.StatusAt(*at_, level);
      if (!entry) {
        // Only the final name may be missing; a missing directory on the way is a problem.
        if (last && entry.Is(ProblemKind::kNotFound)) return PlaceHere(level, std::nullopt);
        return entry.problem();
      }
      const std::string entry_path = at_path_ + level;
      if (entry->kind == FileKind::kLink) {
        // Checked by the status of the file it stands for, not the link's own, and not followed by
        // its text.
        if (last && files_.HoldsKernelLinks(at_path_)) {
          Result<FileStatus> opens = files_.KernelLinkTargetAt(*at_, level);
          if (!opens) return opens.problem();
          if (auto checked = Check(StepKind::kLast, entry_path, *opens, nullptr, true); !checked) {
            return checked.problem();
          }
          return PlaceHere(level, *opens, true);
        }
        // Counted over the whole walk, so links that lead in a circle end at the 41st.
        if (++links > kMostLinks) return Problem{ProblemKind::kOther, "Too many levels of symbolic links"};
        Result<std::string> target = files_.ReadLinkAt(*at_, level);
        if (!target) return target.problem();
        if (auto checked = Check(StepKind::kLink, entry_path, *entry, &*target); !checked) {
          return checked.problem();
        }
        PushLevels(rest, *target);
        // An absolute target starts again from the root; a relative one goes on from the directory
        // that holds the link.
        if (target->front() == '/') {
          auto root = files_.OpenRoot();
          if (!root) return root.problem();
          if (auto entered = Enter(std::move(*root), "/"); !entered) return entered.problem();
          if (auto checked = Check(StepKind::kStart, "/", *at_status_); !checked) {
            return checked.problem();
          }
        }
        continue;
      }
      if (last) {
        if (auto checked = Check(StepKind::kLast, entry_path, *entry); !checked) {
          return checked.problem();
        }
        return PlaceHere(level, *entry);
      }
      // What is opened is what counts, whatever had the name a moment before.
      auto next = files_.OpenDirectoryAt(*at_, level);
      if (!next) return next.problem();
      // Copied first because Enter overwrites at_status_, and the check needs the directory this
      // one was found in.
      std::optional<FileStatus> holder = at_status_;
      if (auto entered = Enter(std::move(*next), entry_path + separator); !entered) {
        return entered.problem();
      }
      if (auto checked = Check(StepKind::kDirectory, entry_path, *at_status_, nullptr, false, &*holder);
          !checked) {
        return checked.problem();
      }
    }
    // The path ends in "." or "..": the directory itself.
    return PlaceHere(".", at_status_);
  }

 private:
  // A level as it is, or one of the walk's own as `find` has it here.
  Result<void> NameOf(Level& level, const LevelFind& find, std::string& name) {
    if (level.found == kNotLookedUp) {
      name = std::move(level.name);
      return {};
    }
    Result<std::string> found = find(*at_, level.found);
    if (!found) return found.problem();
    name = std::move(*found);
    return {};
  }

  Result<void> Enter(std::unique_ptr<Directory> dir, std::string dir_path) {
    // Asked of the open handle before any member changes, so handle, path and status always
    // describe the same directory.
    Result<FileStatus> status = files_.StatusAt(*dir, "");
    if (!status) return status.problem();
    at_ = std::move(dir);
    at_path_ = std::move(dir_path);
    at_status_ = *status;
    return {};
  }

  // The directories above the current one are on the way too: each is checked as its
  // ".." opens it, up to the root, whose ".." is itself.
  Result<void> CheckAbove() {
    // With nobody to ask, the climb would only open directories for nothing.
    if (!check_) return {};
    std::unique_ptr<Directory> owned;
    Directory* level = at_.get();
    FileStatus status = *at_status_;
    std::string level_path = at_path_;
    for (;;) {
      if (auto checked = Check(StepKind::kStart, Shown(level_path), status); !checked) return checked;
      auto parent = files_.OpenParent(*level);
      if (!parent) return parent.problem();
      Result<FileStatus> above = files_.StatusAt(**parent, "");
      if (!above) return above.problem();
      if (above->id == status.id) return {};
      // Frees the level below, no longer needed once its parent is open; at_ itself does not move.
      owned = std::move(*parent);
      level = owned.get();
      status = *above;
      level_path = ParentPath(level_path);
    }
  }

  Result<void> Check(StepKind kind, const std::string& path, const FileStatus& status,
                     const std::string* target = nullptr, bool kernel_link = false,
                     const FileStatus* holder = nullptr) {
    if (!check_) return {};
    // A start has no holder, so a check that depends on the directory around an entry has nothing
    // to judge there.
    if (holder == nullptr && kind != StepKind::kStart) holder = &*at_status_;
    return check_(WalkStep{kind, path, status, holder, target, kernel_link});
  }

  Place PlaceHere(std::string name, std::optional<FileStatus> entry, bool kernel_link = false) {
    return Place{std::move(at_), Shown(at_path_), std::move(name), std::move(entry), kernel_link};
  }

  WalkPrimitives& files_;
  const StepCheck& check_;
  std::unique_ptr<Directory> at_;
  std::string at_path_;  // where the walk stands, ending in a separator
  // Empty until the first Enter, which Run makes before anything reads it.
  std::optional<FileStatus> at_status_;
};

}  // namespace

Result<Place> Walk(WalkPrimitives& files, const std::string& path, const StepCheck& check,
                   const std::vector<std::string>& levels, const LevelFind& find) {
  return Walker(files, check).Run(path, levels, find);
}

}  // namespace brelvik
