/*
 * Sets up what is needed to run the program as an unprivileged user. The constructor of
 * PlaceForNobody tries directories in turn, puts a copy of the program in each and lets CanReach
 * test it from a child that has become that user; the first that passes is kept, and Limits then
 * tells RunProgram to use that copy.
 */
#include "support/other_user.h"

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

namespace brelvik::testing {

namespace fs = std::filesystem;

OtherUser Nobody() {
  if (const passwd* entry = ::getpwnam("nobody")) return {entry->pw_uid, entry->pw_gid};
  return {65534, 65534};
}

bool BecomeUser(const OtherUser& user) {
  // The order matters: once setuid has given up root, the process may no longer change its groups.
  return ::setgroups(0, nullptr) == 0 && ::setgid(user.gid) == 0 && ::setuid(user.uid) == 0;
}

namespace {
// Whether `user` may run `program` and work in `dir`: asked of the kernel as that user.
bool CanReach(const OtherUser& user, const fs::path& program, const fs::path& dir) {
  // BecomeUser cannot be undone, so a child takes on the user and reports through its exit code.
  pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    bool reach = BecomeUser(user) && ::access(program.c_str(), X_OK) == 0 &&
                 ::access(dir.c_str(), W_OK | X_OK) == 0;
    ::_exit(reach ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
}  // namespace

PlaceForNobody::PlaceForNobody() {
  const OtherUser nobody = Nobody();
  std::vector<fs::path> candidates = {fs::temp_directory_path(), "/tmp", "/var/tmp", "/dev/shm"};
  std::string tried;
  for (const fs::path& parent : candidates) {
    std::error_code error;
    if (!fs::is_directory(parent, error)) continue;
    tried += (tried.empty() ? "" : ", ") + parent.string();
    try {
      auto place = std::make_unique<TempDir>(parent);
      fs::permissions(place->Path(), fs::perms::owner_all | fs::perms::group_read |
                                         fs::perms::group_exec | fs::perms::others_read |
                                         fs::perms::others_exec);
      fs::path program = place->Path() / fs::path(BRELVIK_EXE).filename();
      fs::copy_file(BRELVIK_EXE, program);
      fs::permissions(program, fs::perms::owner_all | fs::perms::group_read |
                                   fs::perms::group_exec | fs::perms::others_read |
                                   fs::perms::others_exec);
      // A board folder is made as the tests make it: a private directory opened to all.
      TempDir board(place->Path());
      fs::permissions(board.Path(), fs::perms::all);
      // place is still local here, so a candidate that fails is dropped before the next is tried.
      if (!CanReach(nobody, program, board.Path())) continue;
      place_ = std::move(place);
      program_ = program;
      return;
    } catch (const std::exception&) {
      continue;  // a full or read-only place: try the next
    }
  }
  // A nonempty text is what makes Ready() false; place_ stays null then, so Path() must not be
  // called.
  why_not_ = "no directory that user " + std::to_string(nobody.uid) +
             " (nobody) can reach to hand the program to; tried " + tried;
}

ChildLimits PlaceForNobody::Limits() const {
  ChildLimits limits;
  limits.drop_root = true;
  limits.program = program_.string();
  return limits;
}

}  // namespace brelvik::testing
