// How the host finds a name that passed the board's rules.
#include "host/host.h"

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

// Runs the board's rules, then the host lookup, and folds the outcome into one string so that a
// single comparison covers both. "invalid: " marks a name the rules refused, "error: " one the
// host could not find. No entry check is passed to NormalizeFileName here, so the name is shaped
// by the rules alone.
std::string Found(const char* name, NameUse use) {
  NameCheck check = NormalizeFileName(name);
  if (!check.error.empty()) return "invalid: " + check.error;
  HostPath host = FindHostPath(check.name, use);
  return host.error.empty() ? host.path : "error: " + host.error;
}

#if defined(_WIN32)
TEST(FileNames, WindowsNamesThemselves) {
  // Drive letters and case-blind names are the host's own: the name is only shaped.
  EXPECT_EQ(Found("c:\\bbs\\activity.log", NameUse::kOpenExisting), "C:\\bbs\\activity.log");
  // The extension is cut to three characters and the typed case is kept.
  EXPECT_EQ(Found("bulletin.ansi", NameUse::kCreateOrReplace), "bulletin.ans");
  EXPECT_EQ(Found("c:doors.txt", NameUse::kCreateOrReplace), "C:doors.txt");
  // Nine letters without a dot: the first eight stay the name and the ninth becomes the extension,
  // giving DOORUSAG.E. The slashes turn into backslashes.
  EXPECT_EQ(Found("/bbs/DOORUSAGE", NameUse::kCreateOrReplace), "\\bbs\\DOORUSAG.E");
}

#else
TEST(FileNames, HostLookupIgnoresCaseExactMatchFirst) {
  // The last check looks up an absolute name, so the temp directory's own path passes through the
  // board's rules too and has to lie under a parent they accept.
  const std::filesystem::path parent = testing::TempParentForAbsoluteNames();
  if (parent.empty()) GTEST_SKIP() << "neither TMPDIR nor /tmp is a name the board's rules allow";
  testing::TempDir dir(parent);
  std::filesystem::create_directories(dir.Path() / "Bbs" / "logs");
  dir.Write("Bbs/logs/activity.log", "x");
  dir.Write("both.txt", "lower");
  // The lower and upper case names must be separate files, so this needs a file system that tells
  // case apart.
  dir.Write("BOTH.TXT", "upper");
  dir.Write("mixed.txt", "m1");
  dir.Write("Mixed.txt", "m2");
  testing::InDirectory here(dir.Path());

  const auto open = NameUse::kOpenExisting;
  const auto create = NameUse::kCreateOrReplace;
  EXPECT_EQ(Found("bbs\\LOGS\\Activity.Log", open), "Bbs/logs/activity.log");
  EXPECT_EQ(Found("both.txt", open), "both.txt");
  // Neither file matches exactly, so byte order decides: 'B' (0x42) sorts before 'b' (0x62), and
  // BOTH.TXT is taken.
  EXPECT_EQ(Found("Both.txt", open), "BOTH.TXT");
  EXPECT_EQ(Found("MIXED.TXT", open), "Mixed.txt");  // first in byte order
  // The blank at the end of the typed name does not take part in the match.
  EXPECT_EQ(Found("bbs/logs/activity.log ", open), "Bbs/logs/activity.log");
  EXPECT_EQ(Found("missing.txt", open), "error: No such file or directory");
  // Creating a file does not create its directory: a missing level fails just as it does for
  // opening.
  EXPECT_EQ(Found("nodir\\x.txt", create), "error: No such file or directory");
  EXPECT_EQ(Found("bulletin.ansi", create), "bulletin.ans");
  // The existing directory takes the host's spelling, while the new file keeps the case it was
  // typed in.
  EXPECT_EQ(Found("Bbs\\New.Txt", create), "Bbs/New.Txt");
  // The drive letter is put before a full host path and has to vanish from the result; "bbs"
  // differs in case from the real "Bbs", so the lookup also runs level by level below the root.
  std::string absolute = "c:" + (dir.Path() / "bbs" / "logs" / "activity.log").string();
  EXPECT_EQ(Found(absolute.c_str(), open), (dir.Path() / "Bbs/logs/activity.log").string());
}

// What the host has comes first, level by level, and the rules take over from the first
// level it lacks; names that are all 8.3 are found as before.
TEST(FileNames, HostNamesComeFirst) {
  testing::TempDir dir;
  std::filesystem::create_directories(dir.Path() / "nordlys-board" / "logs");
  dir.Write("nordlys-board/logs/activity.log.1", "x");
  dir.Write("nordlys-board/logs/ACTIVITY.LOG", "x");
  // The link's target does not exist, yet the link is an entry of its own. A check that followed
  // it would report nothing there, and the rules would then cut the four-letter extension to
  // "dangling.lin".
  std::filesystem::create_symlink("nowhere", dir.Path() / "dangling.link");
  testing::InDirectory here(dir.Path());
  // The rows differ in where the host's names stop. "activity.log-20261224" is not there, so the
  // rules cut its extension to "log" and the case-blind lookup finds ACTIVITY.LOG.
  // "activity.log.2" is not there either, but has two dots and is refused. "NORDLYS-BOARD" misses
  // the exact check at the first level, so the rules judge the levels after it too and refuse
  // "activity.log.1", although that file exists.
  struct Row {
    std::string name;
    NameUse use;
    std::string expected;
  } rows[] = {
      {"nordlys-board/logs/activity.log.1", NameUse::kOpenExisting,
       "nordlys-board/logs/activity.log.1"},
      {"nordlys-board/LOGS/activity.log", NameUse::kOpenExisting, "nordlys-board/logs/ACTIVITY.LOG"},
      {"nordlys-board/logs/activity.log-20261224", NameUse::kOpenExisting,
       "nordlys-board/logs/ACTIVITY.LOG"},
      {"nordlys-board/logs/activity.log.2", NameUse::kOpenExisting,
       "invalid: more than one dot in a name"},
      {"NORDLYS-BOARD/logs/activity.log.1", NameUse::kOpenExisting,
       "invalid: more than one dot in a name"},
      {"nordlys-board/./logs/../logs/activity.log.1", NameUse::kOpenExisting,
       "nordlys-board/logs/activity.log.1"},
      {"nordlys-board/bulletin.ansi", NameUse::kCreateOrReplace, "nordlys-board/bulletin.ans"},
      {"dangling.link", NameUse::kCreateOrReplace, "dangling.link"},
      {(dir.Path() / "nordlys-board/logs/activity.log.1").string(), NameUse::kOpenExisting,
       (dir.Path() / "nordlys-board/logs/activity.log.1").string()},
  };
  for (const Row& row : rows) {
    // HostHasEntry is what lets names that exist bypass the 8.3 cut; Found does not pass it, so
    // this loop repeats its steps.
    NameCheck check = NormalizeFileName(row.name, HostHasEntry);
    std::string found = "invalid: " + check.error;
    if (check.error.empty()) {
      HostPath host = FindHostPath(check.name, row.use);
      found = host.error.empty() ? host.path : "error: " + host.error;
    }
    EXPECT_EQ(found, row.expected) << row.name;
  }
}

TEST(FileNames, DriveLettersNameTheOneTree) {
  testing::TempDir dir;
  std::filesystem::create_directories(dir.Path() / "bbs");
  dir.Write("bbs/activity.log", "x");
  testing::InDirectory here(dir.Path());
  // "c:" without a slash after it stays relative to the current directory.
  EXPECT_EQ(Found("c:bbs\\activity.log", NameUse::kOpenExisting), "bbs/activity.log");
  testing::InDirectory sub(dir.Path() / "bbs");
  // The parent step is kept in the result as "../", even though it leads back into the directory
  // the test stands in.
  EXPECT_EQ(Found("..\\bbs\\activity.log", NameUse::kOpenExisting), "../bbs/activity.log");
}

// A directory that cannot be searched is not a missing file: taken for one, a bulletin
// would be created beside the file it was to replace.
TEST(FileNames, ASearchThatFailsSaysWhy) {
  testing::TempDir dir;
  // When the test runs as root, the rows are tried as another user, who must get through this
  // directory to reach "locked" at all.
  std::filesystem::permissions(dir.Path(), std::filesystem::perms::all);
  std::filesystem::create_directories(dir.Path() / "locked");
  dir.Write("locked/x.txt", "x");
  dir.Write("plain.txt", "x");
  std::filesystem::create_directories(dir.Path() / "gone");
  // Comes after locked/x.txt is written, since without these permissions an ordinary user could no
  // longer create it.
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
      // Remembered before the switch: afterwards geteuid() no longer returns 0, and the destructor
      // could not tell that it has to switch back.
      bool was_root = ::geteuid() == 0;
      AsNobody() {
        if (was_root) {
          EXPECT_EQ(::seteuid(testing::Nobody().uid), 0);
        }
      }
      // Runs at the end of the block, even if a check throws, so the rest of the test and the
      // removal of the temp directory have root's rights again. Going back works because seteuid
      // changes the effective user and leaves the saved one as root.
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
  // The test has to enter the directory before removing it; the process then stands in a directory
  // that no longer has a name.
  std::filesystem::remove(dir.Path() / "gone");
  EXPECT_EQ(Found("..\\plain.txt", NameUse::kOpenExisting), "error: No such file or directory");
}

TEST(FileNames, ParentAboveTheRootFails) {
  testing::InDirectory root("/");
  EXPECT_EQ(Found("..\\x.txt", NameUse::kOpenExisting), "error: '..' above the root directory");
}
#endif

}  // namespace
}  // namespace brelvik
