/*
 * Checks the board's file name rules and the lookup that follows them. NormalizeFileName turns a
 * typed name into a drive-and-backslash form in upper case, the written levels and a count of
 * parent steps, or an error. FindHostPath then matches the written levels against the disk. The
 * first tests need no files; the lookup tests build a temp directory and make it the current one.
 */
#include "run/file_names.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace brelvik {
namespace {

// Names without a dot are split after eight characters: "abcdefghijkl" gives ABCDEFGH and IJK, and
// the last letter is dropped. "." levels vanish, ".." removes the level before it, a slash counts
// as a backslash, and a dot with nothing after it goes. Bytes above ASCII are not raised to upper
// case.
TEST(FileNames, BoardFormOfValidNames) {
  struct Row {
    const char* name;
    const char* board_form;
  } rows[] = {
      {"DOORUSAGE", "DOORUSAG.E"},
      {"bulletin.ansi", "BULLETIN.ANS"},
      {"abcdefghijkl", "ABCDEFGH.IJK"},
      {"c:\\bbs\\activity.log", "C:\\BBS\\ACTIVITY.LOG"},
      {"C:/bbs/activity.log", "C:\\BBS\\ACTIVITY.LOG"},
      {"c:activity.log", "C:ACTIVITY.LOG"},
      {"\\a\\.\\b\\..\\c.txt", "\\A\\C.TXT"},
      {"a.", "A"},
      {"ab .txt", "AB .TXT"},
      {"my log.txt", "MY LOG.TXT"},
      {"\xe9t\xe9.txt", "\xe9T\xe9.TXT"},
  };
  for (const Row& row : rows) {
    NameCheck check = NormalizeFileName(row.name);
    EXPECT_EQ(check.error, "") << row.name;
    EXPECT_EQ(check.name.board_form, row.board_form) << row.name;
  }
}

// Any error text passes. DOORUSAGE.TXT fails because a part before a dot may not exceed eight
// characters, while DOORUSAGE without a dot is split. "\\..\\a" fails here already, since a name
// from the root has no level to go back from.
TEST(FileNames, InvalidNamesFail) {
  const char* names[] = {
      "", "DOORUSAGE.TXT", "a.b.c", ".profile", "...", "a\\\\b", "a\\", "c:", "\\",
      "a:b:c", "1:abc", "a\"b", "a+b", "a,b", "a;b", "a<b", "a=b", "a>b", "a[b", "a]b",
      "a|b", "a*", "a?", "a\tb", "\\..\\a", "com1:", "   ", "   .txt",
  };
  for (const char* name : names) {
    EXPECT_NE(NormalizeFileName(name).error, "") << "accepted: " << name;
  }
}

TEST(FileNames, AtMost129Characters) {
  // 13 levels of "ABCDEFGH\" (9 each) = 117, plus "ABCDEFGH.TXT" (12) = 129.
  std::string name;
  for (int i = 0; i < 13; ++i) name += "abcdefgh\\";
  EXPECT_EQ(NormalizeFileName(name + "abcdefgh.txt").error, "");
  // The leading backslash is the 130th character.
  EXPECT_NE(NormalizeFileName("\\" + name + "abcdefgh.txt").error, "");
  // Counted after the 8.3 cut: long levels shrink before they are counted.
  EXPECT_EQ(NormalizeFileName(std::string(200, 'a')).error, "");
}

// Parent steps that lead above the starting point are counted rather than refused, and do not
// appear among the written levels. Whether the host has that many levels is decided later, in
// FindHostPath.
TEST(FileNames, ParentLevelsOfARelativeName) {
  NameCheck check = NormalizeFileName("..\\..\\x.log");
  ASSERT_EQ(check.error, "");
  EXPECT_EQ(check.name.parent_levels, 2);
  EXPECT_EQ(check.name.written, std::vector<std::string>{"x.log"});
}

// Chains the two stages and returns the path, or the message with a prefix that tells which stage
// failed, so that expected values are plain strings.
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
  EXPECT_EQ(Found("bulletin.ansi", NameUse::kCreateOrReplace), "bulletin.ans");
  EXPECT_EQ(Found("c:doors.txt", NameUse::kCreateOrReplace), "C:doors.txt");
  EXPECT_EQ(Found("/bbs/DOORUSAGE", NameUse::kCreateOrReplace), "\\bbs\\DOORUSAG.E");
}

#else
// Covers the order of preference: an exact match, then the first match in byte order that differs
// in case. For "Both.txt" that is BOTH.TXT, as capitals sort before small letters.
TEST(FileNames, HostLookupIgnoresCaseExactMatchFirst) {
  testing::TempDir dir;
  std::filesystem::create_directories(dir.Path() / "Bbs" / "logs");
  dir.Write("Bbs/logs/activity.log", "x");
  dir.Write("both.txt", "lower");
  dir.Write("BOTH.TXT", "upper");
  dir.Write("mixed.txt", "m1");
  dir.Write("Mixed.txt", "m2");
  testing::InDirectory here(dir.Path());

  const auto open = NameUse::kOpenExisting;
  const auto create = NameUse::kCreateOrReplace;
  EXPECT_EQ(Found("bbs\\LOGS\\Activity.Log", open), "Bbs/logs/activity.log");
  EXPECT_EQ(Found("both.txt", open), "both.txt");
  EXPECT_EQ(Found("Both.txt", open), "BOTH.TXT");
  EXPECT_EQ(Found("MIXED.TXT", open), "Mixed.txt");  // first in byte order
  EXPECT_EQ(Found("bbs/logs/activity.log ", open), "Bbs/logs/activity.log");
  EXPECT_EQ(Found("missing.txt", open), "error: No such file or directory");
  // The missing directory is an error even for a file that is to be created.
  EXPECT_EQ(Found("nodir\\x.txt", create), "error: No such file or directory");
  EXPECT_EQ(Found("bulletin.ansi", create), "bulletin.ans");
  // The level that exists takes the disk's spelling; the new one keeps the typed one.
  EXPECT_EQ(Found("Bbs\\New.Txt", create), "Bbs/New.Txt");
  std::string absolute = "c:" + (dir.Path() / "bbs" / "logs" / "activity.log").string();
  EXPECT_EQ(Found(absolute.c_str(), open), (dir.Path() / "Bbs/logs/activity.log").string());
}

// A drive letter is accepted and then dropped, so "c:bbs" means bbs in the current directory.
// Parent steps stay in the returned path as "../".
TEST(FileNames, DriveLettersNameTheOneTree) {
  testing::TempDir dir;
  std::filesystem::create_directories(dir.Path() / "bbs");
  dir.Write("bbs/activity.log", "x");
  testing::InDirectory here(dir.Path());
  EXPECT_EQ(Found("c:bbs\\activity.log", NameUse::kOpenExisting), "bbs/activity.log");
  testing::InDirectory sub(dir.Path() / "bbs");
  EXPECT_EQ(Found("..\\bbs\\activity.log", NameUse::kOpenExisting), "../bbs/activity.log");
}

// The root is its own parent on POSIX, so the extra step has to be noticed by the lookup; the
// system would not object.
TEST(FileNames, ParentAboveTheRootFails) {
  testing::InDirectory root("/");
  EXPECT_EQ(Found("..\\x.txt", NameUse::kOpenExisting), "error: '..' above the root directory");
}
#endif

}  // namespace
}  // namespace brelvik
