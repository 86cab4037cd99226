#pragma once
// Running the program as another user, so that file modes count when the tests run as
// root (root may open anything). Whatever is handed over (the program, the board's
// folder) must lie where that user can reach it: a checkout or TMPDIR under a private
// home (root's is 0700, as is every mktemp -d) would hide it and fail every run.
#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>

#include "support/process.h"
#include "support/temp_dir.h"

namespace brelvik::testing {

struct OtherUser {
  uid_t uid;
  gid_t gid;
};

OtherUser Nobody();  // from the user database, 65534 where it has no "nobody"

// Takes on `user` for good, supplementary groups dropped: async-signal-safe, for a
// child between fork and exec.
bool BecomeUser(const OtherUser& user);

// A directory nobody can reach, holding a copy of the program; boards for nobody are
// made inside it. Ready() is false, and WhyNot() says why, where no such place exists.
class PlaceForNobody {
 public:
  PlaceForNobody();
  bool Ready() const { return why_not_.empty(); }
  const std::string& WhyNot() const { return why_not_; }
  const std::filesystem::path& Path() const { return place_->Path(); }
  // How RunProgram runs the copy as nobody.
  ChildLimits Limits() const;

 private:
  std::unique_ptr<TempDir> place_;
  std::filesystem::path program_;
  std::string why_not_;
};

}  // namespace brelvik::testing
