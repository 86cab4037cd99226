#pragma once
// The one walk from a path to the file it names, over the host's primitives
// (WalkPrimitives: StartWalk and the *At calls): each directory opened in the one before
// without following a link, each link read and followed by the walk itself, so that what
// is checked is what is used. Every step is handed to a predicate (files/trust.h) that
// may refuse it; the same walk runs on every host and on the file system in memory.
#include <functional>
#include <string>
#include <vector>

#include "host/file_system.h"
#include "text/result.h"

namespace brelvik {

enum class StepKind {
  kStart,      // a directory the walk starts in, or (for a relative path) one above it
  kDirectory,  // a directory it enters, as its open descriptor says
  kLink,       // a symbolic link, before it is followed
  kLast,       // the entry the path names (for a kernel link, what it opens)
};

struct WalkStep {
  StepKind kind;
  const std::string& path;          // the level for messages
  const FileStatus& status;
  const FileStatus* holder;         // the directory it is in; none for a kStart
  const std::string* target;        // a link's: where it points
  bool kernel_link;                 // a kLast reached through a kernel link
};

// A problem for a step that must not be taken; it stops the walk.
using StepCheck = std::function<Result<void>(const WalkStep& step)>;

// The name level `index` of a walk's own levels has in `dir`, the directory the walk has
// come to, or why none will do; asked as the walk comes to it, never of a link's levels.
using LevelFind = std::function<Result<std::string>(Directory& dir, std::size_t index)>;

// Where `path` leads, and then `levels`, each named in its directory by `find` as the
// walk comes to it (so that a name is looked up and walked in one). The last level need
// not exist; the levels before it must. A link at the last level is followed too, up to
// a kernel link (Place::kernel_link).
Result<Place> Walk(WalkPrimitives& files, const std::string& path, const StepCheck& check = {},
                   const std::vector<std::string>& levels = {}, const LevelFind& find = {});

}  // namespace brelvik
