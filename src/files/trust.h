#pragma once
// Who else may steer a run, asked of each step of the walk (files/walk.h) and again of
// each file once it is open.
//
// Every run keeps what the kernel's protections for shared sticky directories (/tmp)
// would keep, whatever the host's settings: there a link is followed only when it is the
// running user's or the directory owner's, and another user's FIFO is not written as a
// bulletin. The program follows links itself, so the kernel's own check never sees them.
//
// A run as root trusts only what root controls: the board's user, or any other, must not
// steer root's nightly run through a settings line, a link, an ACL or a swapped file into
// writing or reading a file of its choosing. So every level on the way to each file the
// run reads or writes, from the root of the tree down, and the file itself must be
// root's, and no other user may write them (WhoElseMayWrite). A sticky directory is the
// exception: others may add to it but not rename or remove root's entries; a regular
// file read there must have one name, since another may be someone else's.
#include <string>

#include "files/walk.h"
#include "host/file_system.h"
#include "text/result.h"

namespace brelvik {

enum class FileUse {
  kRead,   // a settings file or the log: what it holds steers the run
  kWrite,  // a bulletin: a device written as one (/dev/null) steers nothing
};

// Who besides the owner (and root) may write `file`, as messages say it ("may be written
// by every user", "may be written by user 1001 (bbs) through its ACL"), or "" when no
// one may: the owning group unless it is root's and holds no other user, others, and
// each entry of its access ACL after the mask (a named user but root, a named group by
// the owning group's rule).
std::string WhoElseMayWrite(const Users& users, const FileStatus& file);

// The walk's predicate for a file used so: a kUntrusted problem for a step another user
// could have laid, naming the level, its owner and mode (and a link's target), and, as
// root, how to run as the board's user.
StepCheck SafeSteps(const Users& users, FileUse use);

// The same test for a file once it is open, on what its descriptor says it is, in the
// directory `holder` (the walk's place).
Result<void> CheckOpened(const Users& users, const std::string& path, const FileStatus& opened,
                         const FileStatus& holder, FileUse use);

}  // namespace brelvik
