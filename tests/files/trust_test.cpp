// What a run as root trusts, over a file system in memory: every level on the way to a
// file, and the file, root's alone; the walk meets each, links and the directories above
// the current one included.
#include "files/trust.h"

#include "files/walk.h"

#include <gtest/gtest.h>

#include "support/memory_file_system.h"

namespace brelvik {
namespace {

using testing::MemoryFileSystem;

// The refusal's first words (up to "; run as root"), or "" when the path is trusted.
std::string Refusal(MemoryFileSystem& files, const std::string& path,
                    FileUse use = FileUse::kRead) {
  Result<Place> place = Walk(files, path, SafeSteps(files, use));
  if (place) return "";
  const std::string& reason = place.problem().reason;
  EXPECT_EQ(place.problem().kind, ProblemKind::kUntrusted) << path << ": " << reason;
  return reason.substr(0, reason.find("; run as root"));
}

TEST(Trust, AsRootEveryLevelAndTheFileAreRootsAlone) {
  MemoryFileSystem files("/srv/bbs");
  auto root_owned = [&files](const std::string& path) { files.SetOwner(path, 0), files.SetGroup(path, 0); };
  for (const char* dir : {"/srv", "/srv/bbs"}) root_owned(dir);
  files.AddFile("/srv/bbs/brelvik1.cfg", "x");
  root_owned("/srv/bbs/brelvik1.cfg");
  files.AddFile("/srv/bbs/theirs.cfg", "x");  // the board user's, 1000
  files.AddDirectory("/srv/bbs/staff", 0775);
  root_owned("/srv/bbs/staff");
  files.SetGroup("/srv/bbs/staff", 50);
  files.AddDirectory("/srv/bbs/wheel", 0775);  // group-writable, but by root's group
  root_owned("/srv/bbs/wheel");
  files.AddDirectory("/srv/bbs/open", 0777);
  root_owned("/srv/bbs/open");
  files.AddDirectory("/srv/bbs/pub", 01777);
  root_owned("/srv/bbs/pub");
  files.AddFile("/srv/bbs/pub/root.txt", "x");
  root_owned("/srv/bbs/pub/root.txt");
  files.AddFile("/srv/bbs/pub/bob.txt", "x", 0666);
  files.SetOwner("/srv/bbs/pub/bob.txt", 2000);
  files.AddFile("/srv/bbs/world.txt", "x", 0666);
  root_owned("/srv/bbs/world.txt");
  files.AddLink("/srv/bbs/user-link", "brelvik1.cfg");  // the directory owner's, were it bbs's
  files.AddLink("/srv/bbs/root-link", "/srv/bbs/brelvik1.cfg");
  root_owned("/srv/bbs/root-link");
  files.AddLink("/srv/bbs/via", "user-link");
  root_owned("/srv/bbs/via");
  files.AddDirectory("/home/bbs");
  root_owned("/home");
  files.AddLink("/srv/bbs/to-home", "/home/bbs/x");
  root_owned("/srv/bbs/to-home");
  files.AddDevice("/dev/null");
  root_owned("/dev");
  root_owned("/dev/null");
  struct Row {
    const char* path;
    const char* refusal;
  } rows[] = {
      {"brelvik1.cfg", ""},
      {"/srv/bbs/brelvik1.cfg", ""},
      {"new.txt", ""},  // to be made: its directory is what counts
      {"theirs.cfg", "the file \"/srv/bbs/theirs.cfg\" belongs to user 1000 (mode 0644)"},
      {"staff/doors.txt", "the directory \"/srv/bbs/staff\" may be written by group 50 (mode 0775)"},
      {"wheel/doors.txt", ""},
      {"open/doors.txt", "the directory \"/srv/bbs/open\" may be written by every user (mode 0777)"},
      {"pub/root.txt", ""},
      {"pub/new.txt", ""},
      {"pub/bob.txt", "the file \"/srv/bbs/pub/bob.txt\" belongs to user 2000 (mode 0666)"},
      {"world.txt", "the file \"/srv/bbs/world.txt\" may be written by every user (mode 0666)"},
      {"user-link", "the symbolic link \"/srv/bbs/user-link\" belongs to user 1000 (mode 0777)"},
      {"root-link", ""},
      {"via", "the symbolic link \"/srv/bbs/user-link\" belongs to user 1000 (mode 0777)"},
      {"to-home", "the directory \"/home/bbs\" belongs to user 1000 (mode 0755)"},
      // What another user may write into a device read as settings steers the run.
      {"/dev/null", "the FIFO or device \"/dev/null\" may be written by every user (mode 0666)"},
  };
  files.SetUser(0);
  for (const Row& row : rows) EXPECT_EQ(Refusal(files, row.path), row.refusal) << row.path;
  // Written as a bulletin, what others may put into it steers nothing.
  EXPECT_EQ(Refusal(files, "/dev/null", FileUse::kWrite), "");
  // The directories above the current one count too.
  files.SetOwner("/srv", 1000);
  EXPECT_EQ(Refusal(files, "brelvik1.cfg"), "the directory \"/srv\" belongs to user 1000 (mode 0755)");
  // A user's own run is the user's affair.
  files.SetUser(1000);
  for (const Row& row : rows) {
    if (std::string_view(row.path) != "/dev/null") {
      EXPECT_EQ(Refusal(files, row.path), "") << row.path;
    }
  }
}

TEST(Trust, TheRefusalSaysHowToRunAsTheBoardsUser) {
  MemoryFileSystem files("/srv/bbs");
  files.AddFile("/srv/bbs/brelvik1.cfg", "x");
  files.SetUser(0);
  Result<Place> place = Walk(files, "brelvik1.cfg", SafeSteps(files, FileUse::kRead));
  ASSERT_FALSE(place);
  EXPECT_EQ(place.problem().reason,
            "the directory \"/srv/bbs\" belongs to user 1000 (mode 0755); run as root, brelvik "
            "uses only files and directories that root owns and no other user may write, so "
            "that no one else can steer it; run the job as the board's user instead (runuser "
            "-u bbs -- brelvik ..., that user's crontab, or User= in its systemd unit)");
}

}  // namespace
}  // namespace brelvik
