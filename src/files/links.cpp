#include "files/links.h"

#include <algorithm>
#include <vector>

namespace brelvik {

Result<void> CheckLinksOnTheWay(FileSystem& files, const std::string& path) {
  if (files.User() != 0 || path.empty()) return {};
  // The levels still to walk, the next one last; `resolved` is where the walk stands,
  // an absolute path without links ("" for the root). Names with '/' levels only: a
  // host without them has no owners either.
  std::vector<std::string> rest;
  auto walk_next = [&rest](const std::string& text) {
    std::vector<std::string> levels;
    for (std::size_t at = 0; at <= text.size();) {
      std::size_t slash = std::min(text.find('/', at), text.size());
      if (slash > at) levels.push_back(text.substr(at, slash - at));
      at = slash + 1;
    }
    rest.insert(rest.end(), levels.rbegin(), levels.rend());
  };
  std::string resolved;
  if (path.front() != '/') {
    Result<std::string> here = files.CurrentDirectory();
    if (!here || here->empty() || here->front() != '/') return {};
    resolved = *here == "/" ? "" : *here;
  }
  walk_next(path);
  for (int links = 0; !rest.empty();) {
    std::string level = std::move(rest.back());
    rest.pop_back();
    if (level == ".") continue;
    if (level == "..") {
      resolved.erase(std::min(resolved.rfind('/'), resolved.size()));
      continue;
    }
    std::string next = resolved + "/" + level;
    Result<FileStatus> link = files.EntryStatus(next);
    if (!link) return {};  // nothing further to follow
    if (link->kind != FileKind::kLink) {
      resolved = std::move(next);
      continue;
    }
    Result<FileStatus> dir = files.Status(resolved.empty() ? "/" : resolved);
    if (!dir) return {};
    if (link->owner != 0 && link->owner != dir->owner) {
      return Problem{ProblemKind::kDenied,
                     "the symbolic link \"" + next + "\" belongs to " +
                         files.UserName(link->owner) +
                         ", not to root or the directory's owner: not followed"};
    }
    Result<std::string> target = files.ReadLink(next);
    if (!target || target->empty() || ++links > 40) return {};  // the open says what is wrong
    if (target->front() == '/') resolved.clear();
    walk_next(*target);
  }
  return {};
}

}  // namespace brelvik
