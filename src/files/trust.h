#pragma once
// What a run as root trusts: only what root controls. The board's user, or any other,
// must not steer root's nightly run through a settings line, a link or a swapped file
// into writing or reading a file of its choosing. So every level on the way to each
// file the run reads or writes, from the root of the tree down, and the file itself must
// be root's, and no other user may write them: a directory that others may write lets
// them rename what is in it, unless it is sticky, where they cannot touch root's
// entries (and every entry must be root's anyway).
#include <string>

#include "host/file_system.h"
#include "text/result.h"

namespace brelvik {

// The check for FileSystem::Locate: as root, a kUntrusted problem for a level another
// user could change, naming it, its owner and mode, and how to run as the board's user;
// for another user, none (an empty check: the user's own files are the user's affair).
LevelCheck TrustCheck(FileSystem& files);

// The same test for a file once it is open, on what its descriptor says it is.
Result<void> CheckTrusted(FileSystem& files, const std::string& path, const FileStatus& level);

}  // namespace brelvik
