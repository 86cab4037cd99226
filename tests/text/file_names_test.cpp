/*
 * Runs NormalizeFileName over tables of names and checks the upper-case 8.3 form, the rejections,
 * the length limit and the display form from LookedUpName. An empty error string means the name
 * was accepted, so the other fields are examined on that basis. The same NameCheck result feeds
 * both forms: board_form has backslashes and capitals, while the looked-up name keeps the caller's
 * slashes and case.
 */
#include "text/file_names.h"

#include <gtest/gtest.h>

namespace brelvik {
namespace {

TEST(FileNames, BoardFormOfValidNames) {
  // A part without a dot flows past eight characters into the extension, and what exceeds three
  // more is dropped: "abcdefghijkl" gives ABCDEFGH.IJK and loses the l. Bytes such as \xe9 pass
  // without a case change.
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

TEST(FileNames, InvalidNamesFail) {
  // The overflow into an extension needs a name without one, so DOORUSAGE.TXT fails although
  // DOORUSAGE is accepted. A rooted name cannot climb above its root, which rejects "\\..\\a".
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
  // The leading backslash counts too, making 130.
  EXPECT_NE(NormalizeFileName("\\" + name + "abcdefgh.txt").error, "");
  // Counted after the 8.3 cut: long levels shrink before they are counted.
  EXPECT_EQ(NormalizeFileName(std::string(200, 'a')).error, "");
}

TEST(FileNames, ParentLevelsOfARelativeName) {
  NameCheck check = NormalizeFileName("..\\..\\x.log");
  ASSERT_EQ(check.error, "");
  // Leading parent steps cannot be resolved without a current directory, so they are counted apart
  // from the written parts.
  EXPECT_EQ(check.name.parent_levels, 2);
  EXPECT_EQ(check.name.written, std::vector<std::string>{"x.log"});
}

// What messages show, and whether the 8.3 rules changed more than padding.
TEST(FileNames, LookedUpNameAndWhetherTheRulesShortenedIt) {
  struct Row {
    const char* name;
    const char* looked_up;
    bool shortened;
  } rows[] = {
      {"logs/activity.log", "logs/activity.log", false},
      {"LOGS/ACTIVITY.LOG-20031128", "LOGS/ACTIVITY.LOG", true},
      {"logs/longdirectoryname/activity.log", "logs/longdire.cto/activity.log", true},
      {"bulletin.ansi", "bulletin.ans", true},
      {"DOORUSAGE", "DOORUSAG.E", true},
      {"gone\\ansi.ans", "gone\\ansi.ans", false},
      {"C:\\BBS\\DOORS.TXT", "C:\\BBS\\DOORS.TXT", false},
      {"c:doors.txt", "C:doors.txt", false},
      {"/dev/full", "/dev/full", false},
      {"./a/../doors.txt", "doors.txt", false},
      {"../../x.log", "../../x.log", false},
      {"ACTIVITY.LOG ", "ACTIVITY.LOG", false},  // blanks that pad the extension
      {"DOORS   .TXT", "DOORS.TXT", false},
      {"a.", "a", false},
  };
  for (const Row& row : rows) {
    NameCheck check = NormalizeFileName(row.name);
    // A rejected name ends the test here, before LookedUpName is given its result.
    ASSERT_EQ(check.error, "") << row.name;
    EXPECT_EQ(LookedUpName(check.name), row.looked_up) << row.name;
    EXPECT_EQ(check.name.shortened, row.shortened) << row.name;
  }
}

}  // namespace
}  // namespace brelvik
