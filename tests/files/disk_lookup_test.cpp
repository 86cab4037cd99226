// The name lookup on the disk: what only a disk shows (a directory that cannot be
// searched, a current directory that was removed, the root, Windows' own names).
#include "files/name_lookup.h"

#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <unistd.h>
#endif

#include <filesystem>

#include "support/temp_dir.h"

#if !defined(_WIN32)
#include "support/other_user.h"
#endif

namespace brelvik {
namespace {

std::string Found(const char* name, NameUse use) {
  DiskFileSystem disk;
  Result<FileName> checked = NormalizeFileName(name);
  if (!checked) return "invalid: " + checked.problem().reason;
  Result<Located> path = Locate(disk, *checked, use);
  return path ? path->path : "error: " + path.problem().reason;
}

#if defined(_WIN32)
TEST(DiskLookup, WindowsNamesThemselves) {
  testing::TempDir dir;
  std::filesystem::create_directories(dir.Path() / "bbs");
  dir.Write("bbs/activity.log", "x");
  dir.Write("bbs/doors.ans", "x");
  testing::InDirectory here(dir.Path());
  // Case-blind names are the host's own: each level is only asked for as written.
  EXPECT_EQ(Found("BBS\\Activity.Log", NameUse::kOpenExisting), "BBS\\Activity.Log");
  EXPECT_EQ(Found("bbs/bulletin.ansi", NameUse::kCreateOrReplace), "bbs\\bulletin.ansi");
  EXPECT_EQ(Found("c:doors.txt", NameUse::kCreateOrReplace), "C:doors.txt");
  EXPECT_EQ(Found("bbs\\DOORUSAGE", NameUse::kCreateOrReplace), "bbs\\DOORUSAGE");
  // The board would have read the 8.3 form, which here is another file: refused.
  EXPECT_EQ(Found("bbs\\doors.ansi", NameUse::kCreateOrReplace),
            "error: no file is named \"bbs\\doors.ansi\"; its 8.3 form \"BBS\\DOORS.ANS\" is "
            "another file: to keep writing that file, write \"BBS\\DOORS.ANS\"; to make "
            "\"bbs\\doors.ansi\", move that file away first; or write another name");
  EXPECT_EQ(Found("bbs\\activity.log-20261224", NameUse::kOpenExisting),
            "error: no file is named \"bbs\\activity.log-20261224\"; its 8.3 form "
            "\"BBS\\ACTIVITY.LOG\" is another file: write the name you mean");
}

#else
TEST(DiskLookup, DriveLettersNameTheOneTree) {
  testing::TempDir dir;
  std::filesystem::create_directories(dir.Path() / "bbs");
  dir.Write("bbs/activity.log", "x");
  testing::InDirectory here(dir.Path());
  EXPECT_EQ(Found("c:bbs\\activity.log", NameUse::kOpenExisting), "bbs/activity.log");
  testing::InDirectory sub(dir.Path() / "bbs");
  EXPECT_EQ(Found("..\\bbs\\activity.log", NameUse::kOpenExisting), "../bbs/activity.log");
}

// A directory that cannot be searched is not a missing file: taken for one, a bulletin
// would be created beside the file it was to replace.
TEST(DiskLookup, ASearchThatFailsSaysWhy) {
  testing::TempDir dir;
  std::filesystem::permissions(dir.Path(), std::filesystem::perms::all);
  std::filesystem::create_directories(dir.Path() / "locked");
  dir.Write("locked/x.txt", "x");
  dir.Write("plain.txt", "x");
  std::filesystem::create_directories(dir.Path() / "gone");
  std::filesystem::permissions(dir.Path() / "locked", std::filesystem::perms::none);
  testing::InDirectory here(dir.Path());

  struct Row {
    const char* name;
    NameUse use;
    const char* expected;
  } rows[] = {
      {"locked\\x.txt", NameUse::kOpenExisting, "error: Permission denied"},
      {"locked\\X.TXT", NameUse::kCreateOrReplace, "error: Permission denied"},
      {"plain.txt\\x.txt", NameUse::kOpenExisting, "error: Not a directory"},
      {"plain.txt\\x.txt", NameUse::kCreateOrReplace, "error: Not a directory"},
  };
  {
    // Root may search any directory; nobody may not.
    struct AsNobody {
      bool was_root = ::geteuid() == 0;
      AsNobody() {
        if (was_root) {
          EXPECT_EQ(::seteuid(testing::Nobody().uid), 0);
        }
      }
      ~AsNobody() {
        if (was_root) {
          EXPECT_EQ(::seteuid(0), 0);
        }
      }
    } nobody;
    for (const Row& row : rows) EXPECT_EQ(Found(row.name, row.use), row.expected) << row.name;
  }

  // A current directory that was removed has no parent to go to.
  testing::InDirectory gone(dir.Path() / "gone");
  std::filesystem::remove(dir.Path() / "gone");
  EXPECT_EQ(Found("..\\plain.txt", NameUse::kOpenExisting), "error: No such file or directory");
}

TEST(DiskLookup, ParentAboveTheRootFails) {
  testing::InDirectory root("/");
  EXPECT_EQ(Found("..\\x.txt", NameUse::kOpenExisting), "error: '..' above the root directory");
}
#endif

}  // namespace
}  // namespace brelvik
