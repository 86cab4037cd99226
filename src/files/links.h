#pragma once
// Which symbolic links a run as root follows: only those that root or the owner of the
// directory holding the link owns (the rule the kernel applies in sticky directories,
// in every directory), so that another user's link cannot make root's run read or
// write a file of its choosing.
#include <string>

#include "host/file_system.h"
#include "text/result.h"

namespace brelvik {

// As root, a problem naming the first link on the way to `path` (each level, and each
// level of what the links name) that is not to be followed. Nothing for another user, or
// on a host without owners.
Result<void> CheckLinksOnTheWay(FileSystem& files, const std::string& path);

}  // namespace brelvik
