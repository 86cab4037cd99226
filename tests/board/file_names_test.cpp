/*
 * Pins down how a file name is taken apart, checked and put together again, mostly with tables of
 * names and the exact text expected. NormalizeFileName gives either a FileName or a problem; the
 * helpers that build the looked-up, short and rules forms are then run on that result, so a test
 * must know that the check succeeded before it looks inside. Some tests also pass a probe that
 * stands for the host's directory, or the host whose naming rules apply. The reasons are compared
 * word for word, so rewording a message means changing these tables.
 */
#include "board/file_names.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace brelvik {
namespace {

// Why the rules refused a name; empty when they took it.
std::string ErrorOf(const Result<FileName>& check) { return check ? "" : check.problem().reason; }

// The host keeps long names, so no level is cut: only the padding of a FAT name goes.
TEST(FileNames, BoardFormOfValidNames) {
  // Both separators come out as a backslash, and a drive with none after its colon stays that way.
  // A single dot drops out and a double dot takes the level before it along: \a\.\b\..\c.txt loses
  // b and ends as \A\C.TXT. Blanks go at the end of the stem and of the extension, but stay inside
  // a name. The byte 0xE9 passes through while the letters around it become capitals.
  struct Row {
    const char* name;
    const char* board_form;
  } rows[] = {
      {"DOORUSAGE", "DOORUSAGE"},
      {"bulletin.ansi", "BULLETIN.ANSI"},
      {"abcdefghijkl", "ABCDEFGHIJKL"},
      {"DOORUSAGE.TXT", "DOORUSAGE.TXT"},
      {"doors-usage.txt", "DOORS-USAGE.TXT"},
      {"doors.v2.txt", "DOORS.V2.TXT"},
      {"a.b.c", "A.B.C"},
      {"c:\\bbs\\activity.log", "C:\\BBS\\ACTIVITY.LOG"},
      {"C:/bbs/activity.log", "C:\\BBS\\ACTIVITY.LOG"},
      {"c:activity.log", "C:ACTIVITY.LOG"},
      {"\\a\\.\\b\\..\\c.txt", "\\A\\C.TXT"},
      {"a.", "A"},
      {"ab .txt", "AB.TXT"},
      {"DOORS   .TXT ", "DOORS.TXT"},
      {"my log.txt", "MY LOG.TXT"},
      {"\xe9t\xe9.txt", "\xe9T\xe9.TXT"},
  };
  for (const Row& row : rows) {
    Result<FileName> check = NormalizeFileName(row.name);
    EXPECT_EQ(ErrorOf(check), "") << row.name;
    EXPECT_EQ(check->board_form, row.board_form) << row.name;
  }
}

TEST(FileNames, InvalidNamesFailWithTheirReason) {
  // Several rows fix which reason wins where more than one could fit. Three dots are a name that
  // begins with a dot, not a directory, and blanks before a dot count as a name of blanks only. A
  // colon is taken only after a single letter at the start, so 1:abc and com1: are refused for the
  // character itself, while c: is a drive with an empty level after it.
  struct Row {
    const char* name;
    const char* reason;
  } rows[] = {
      {"", "no file name given"},
      {".profile", "a name may not begin with a dot"},
      {"...", "a name may not begin with a dot"},
      {"a\\\\b", "an empty level in the name"},
      {"a\\", "an empty level in the name"},
      {"c:", "an empty level in the name"},
      {"\\", "an empty level in the name"},
      {".", "the name names a directory, not a file"},
      {"a\\..", "the name names a directory, not a file"},
      {"\\..\\a", "'..' above the root directory"},
      {"a\tb", "a control character in the name"},
      {"   ", "a name of blanks only"},
      {"   .txt", "a name of blanks only"},
      {"  .a.b", "a name of blanks only"},
      {"a:b:c", "the character ':' is not allowed in a name"},
      {"1:abc", "the character ':' is not allowed in a name"},
      {"com1:", "the character ':' is not allowed in a name"},
      {"a\"b", "the character '\"' is not allowed in a name"},
      {"a+b", "the character '+' is not allowed in a name"},
      {"a,b", "the character ',' is not allowed in a name"},
      {"a;b", "the character ';' is not allowed in a name"},
      {"a<b", "the character '<' is not allowed in a name"},
      {"a=b", "the character '=' is not allowed in a name"},
      {"a>b", "the character '>' is not allowed in a name"},
      {"a[b", "the character '[' is not allowed in a name"},
      {"a]b", "the character ']' is not allowed in a name"},
      {"a|b", "the character '|' is not allowed in a name"},
      {"a*", "the character '*' is not allowed in a name"},
      {"a?", "the character '?' is not allowed in a name"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(ErrorOf(NormalizeFileName(row.name)), row.reason) << "name: " << row.name;
  }
}

TEST(FileNames, AtMost129Characters) {
  // 13 levels of "ABCDEFGH\" (9 each) = 117, plus "ABCDEFGH.TXT" (12) = 129.
  std::string name;
  for (int i = 0; i < 13; ++i) name += "abcdefgh\\";
  EXPECT_EQ(ErrorOf(NormalizeFileName(name + "abcdefgh.txt")), "");
  // The leading backslash is the 130th character: separators count toward the limit, and so does
  // the one that marks the root.
  EXPECT_EQ(ErrorOf(NormalizeFileName("\\" + name + "abcdefgh.txt")),
            "the name is longer than 129 characters");
  // Counted as written: no level is cut before it is counted.
  EXPECT_EQ(ErrorOf(NormalizeFileName(std::string(129, 'a'))), "");
  EXPECT_EQ(ErrorOf(NormalizeFileName(std::string(130, 'a'))),
            "the name is longer than 129 characters");
}

TEST(FileNames, ParentLevelsOfARelativeName) {
  // Neither double dot has a level before it to take away, so they are counted in parent_levels
  // and leave no entry in written. Under a root the same dots are an error.
  Result<FileName> check = NormalizeFileName("..\\..\\x.log");
  ASSERT_EQ(ErrorOf(check), "");
  EXPECT_EQ(check->parent_levels, 2);
  EXPECT_EQ(check->written, std::vector<std::string>{"x.log"});
}

// What messages show: the name as looked up, and the 8.3 form that the lookup refuses
// to take in its stead.
TEST(FileNames, LookedUpNameAndItsShortForm) {
  // The short form keeps eight characters of a level and makes the next three its extension when
  // it has none: longdirectoryname becomes LONGDIRE.CTO. A longer extension is cut to three. Where
  // the cut is refused, the short form is the whole name in capitals. Both forms keep the
  // separators as written, unlike board_form.
  struct Row {
    const char* name;
    const char* looked_up;
    const char* short_form;
  } rows[] = {
      {"logs/activity.log", "logs/activity.log", "LOGS/ACTIVITY.LOG"},
      {"LOGS/ACTIVITY.LOG-20031128", "LOGS/ACTIVITY.LOG-20031128", "LOGS/ACTIVITY.LOG"},
      {"logs/longdirectoryname/activity.log", "logs/longdirectoryname/activity.log",
       "LOGS/LONGDIRE.CTO/ACTIVITY.LOG"},
      {"bulletin.ansi", "bulletin.ansi", "BULLETIN.ANS"},
      {"DOORUSAGE", "DOORUSAGE", "DOORUSAG.E"},
      // The cut refuses these (an extension after 8 characters, a second dot): no other
      // file can be read in their stead.
      {"doors-usage.txt", "doors-usage.txt", "DOORS-USAGE.TXT"},
      {"doors.v2.txt", "doors.v2.txt", "DOORS.V2.TXT"},
      {"gone\\ansi.ans", "gone\\ansi.ans", "GONE\\ANSI.ANS"},
      {"C:\\BBS\\DOORS.TXT", "C:\\BBS\\DOORS.TXT", "C:\\BBS\\DOORS.TXT"},
      {"c:doors.txt", "C:doors.txt", "C:DOORS.TXT"},
      {"/dev/full", "/dev/full", "/DEV/FULL"},
      {"./a/../doors.txt", "doors.txt", "DOORS.TXT"},
      {"../../x.log", "../../x.log", "../../X.LOG"},
      {"ACTIVITY.LOG ", "ACTIVITY.LOG", "ACTIVITY.LOG"},  // blanks that pad the extension
      {"DOORS   .TXT", "DOORS.TXT", "DOORS.TXT"},
      {"a.", "a", "A"},
      {"         x", "         x", "         X"},  // the cut leaves blanks only: no 8.3 form
  };
  for (const Row& row : rows) {
    Result<FileName> check = NormalizeFileName(row.name);
    // A fatal check, because the lines after it look inside the result, which needs a success. The
    // first refused row therefore ends the whole test.
    ASSERT_EQ(ErrorOf(check), "") << row.name;
    EXPECT_EQ(LookedUpName(*check), row.looked_up) << row.name;
    EXPECT_EQ(ShortFormOf(*check), row.short_form) << row.name;
  }
  Result<FileName> check = NormalizeFileName("logs/longdirectoryname/activity.log-20261224");
  ASSERT_EQ(ErrorOf(check), "");
  // The second argument limits both forms to that many levels from the start, so the third level,
  // with its long extension, appears in neither.
  EXPECT_EQ(LookedUpName(*check, 2), "logs/longdirectoryname");
  EXPECT_EQ(ShortFormOf(*check, 2), "LOGS/LONGDIRE.CTO");
}

// A host that has exactly these entries, by their path from the current directory.
ExactEntryProbe HostWith(std::vector<std::string> entries) {
  // The probe owns the list, so it stays valid after HostWith returns. It rebuilds the path from
  // the levels already found on the host and adds the one asked about: with logs found, the next
  // question is for logs/activity.log.1.
  return [entries = std::move(entries)](const FileName& so_far, std::string_view level) {
    std::string path = so_far.absolute ? "/" : "";
    for (std::size_t i = 0; i < so_far.host_levels; ++i) path += so_far.written[i] + "/";
    path += level;
    // The match is byte for byte, which is what makes LOGS differ from logs. A deep entry needs
    // its parents in the list too, because the first level not found hands the rest of the name to
    // the rules.
    return std::find(entries.begin(), entries.end(), path) != entries.end();
  };
}

TEST(FileNames, LevelsTheHostHasAreTakenAsTheyAre) {
  const ExactEntryProbe host = HostWith({"/srv", "/srv/nordlys-board", "/srv/nordlys-board/a+b",
                                         "logs", "logs/activity.log.1", std::string(120, 'd')});
  // In the last two rows the 120 letters belong to the host and do not count. The separator after
  // them does: with 128 letters it makes 129, which passes, and with 129 letters it makes 130.
  struct Row {
    std::string name;
    std::size_t host_levels;
    std::string rules_form;  // or the error
  } rows[] = {
      {"/srv/nordlys-board/logs/activity.log", 2, "/srv/nordlys-board/LOGS/ACTIVITY.LOG"},
      {"/srv/nordlys-board/a+b/x.txt", 3, "/srv/nordlys-board/a+b/X.TXT"},
      {"logs/activity.log.1", 2, "logs/activity.log.1"},
      {"logs/activity.log.2", 1, "logs/ACTIVITY.LOG.2"},
      {"./logs/../logs/activity.log.1", 2, "logs/activity.log.1"},
      {"logs/x/../activity.log.1", 1, "logs/ACTIVITY.LOG.1"},  // rules from x on
      {"LOGS/activity.log.1", 0, "LOGS/ACTIVITY.LOG.1"},      // case counts
      {"logs/.hidden", 1, "a name may not begin with a dot"},
      {"logs/a;b", 1, "the character ';' is not allowed in a name"},
      {"nordlys/doors.txt", 0, "NORDLYS/DOORS.TXT"},
      // Only the rules' part counts toward the 129 characters.
      {std::string(120, 'd') + "/" + std::string(128, 'e'), 1,
       std::string(120, 'd') + "/" + std::string(128, 'E')},
      {std::string(120, 'd') + "/" + std::string(129, 'e'), 1,
       "the name is longer than 129 characters"},
  };
  for (const Row& row : rows) {
    Result<FileName> check = NormalizeFileName(row.name, host);
    // For a refused name the last column holds the reason, and host_levels is not compared. A name
    // taken by mistake still fails below, since its form cannot equal a reason.
    if (!check) {
      EXPECT_EQ(ErrorOf(check), row.rules_form) << row.name;
      continue;
    }
    EXPECT_EQ(check->host_levels, row.host_levels) << row.name;
    EXPECT_EQ(RulesFormOf(*check), row.rules_form) << row.name;
  }
  // Without the host's names the whole name counts and breaks the limit.
  EXPECT_EQ(ErrorOf(NormalizeFileName(std::string(120, 'd') + "/x.txt", HostWith({}))), "");
  // With no entries on the host all 120 + 1 + 12 = 133 characters count, whereas the shorter name
  // before it stays within the limit at 126.
  EXPECT_EQ(ErrorOf(NormalizeFileName(std::string(120, 'd') + "/" + std::string(12, 'e'),
                                      HostWith({}))),
            "the name is longer than 129 characters");
  std::string deep;
  for (int i = 0; i < 15; ++i) deep += "abcdefgh/";
  EXPECT_EQ(ErrorOf(NormalizeFileName(deep + "x.txt", HostWith({}))),
            "the name is longer than 129 characters");
  // The host has only the first two levels of this path. The fifteen levels of nine characters and
  // the file name, 140 in all, are left to the rules and are too long by themselves.
  EXPECT_EQ(ErrorOf(NormalizeFileName("/srv/nordlys-board/" + deep + "x.txt", host)),
            "the name is longer than 129 characters");
}

// What cmd, Explorer's "Copy as path" and launchers hand over for a path with blanks.
TEST(FileNames, AQuotedNameOnWindowsIsWhatStandsBetweenTheQuotes) {
  struct Row {
    std::string name;
    std::string windows;  // the name, or the reason it is refused
    std::string posix;
  } rows[] = {
      {"\"C:\\My BBS\\LOGS\\ACTIVITY.LOG\"", "C:\\My BBS\\LOGS\\ACTIVITY.LOG",
       "\"C:\\My BBS\\LOGS\\ACTIVITY.LOG\""},
      {"\"doors.txt\"   ", "doors.txt", "\"doors.txt\"   "},  // `brelvik "x" > NUL`
      {"doors.txt", "doors.txt", "doors.txt"},
      {"my log.txt ", "my log.txt ", "my log.txt "},  // unquoted: as it always was
      {"\"C:\\My BBS\\doors.txt",
       "the quote before the name is not closed: end the name with a quote",
       "\"C:\\My BBS\\doors.txt"},
      {"\"doors.txt\" extra",
       "more than blanks after the closing quote: put the whole name, and only the name, in one "
       "pair of quotes",
       "\"doors.txt\" extra"},
      {"\"a\"\"b\"",
       "more than blanks after the closing quote: put the whole name, and only the name, in one "
       "pair of quotes",
       "\"a\"\"b\""},
      {"\"\"", "", "\"\""},
  };
  for (const Row& row : rows) {
    // Each row runs for both hosts. On Windows the quotes come off or the name is refused; on
    // POSIX a quote is a character like the others, so the expected text is the name unchanged,
    // trailing blanks included.
    for (auto [host, expected] : {std::pair(NameHost::kWindows, row.windows),
                                  std::pair(NameHost::kPosix, row.posix)}) {
      Result<std::string> unquoted = Unquoted(row.name, host);
      EXPECT_EQ(unquoted ? *unquoted : unquoted.problem().reason, expected) << row.name;
      // The comparison above sees only text, so this one makes sure that a refusal also carries
      // the kind that callers test for.
      EXPECT_TRUE(unquoted || unquoted.Is(ProblemKind::kInvalidName)) << row.name;
    }
  }
}

TEST(FileNames, NetworkPathsOnWindowsStandWhereADriveWould) {
  const std::string no_share =
      "a network path needs a server and a share (\\\\server\\share\\...), then the file";
  struct Row {
    std::string name;
    std::string drive;  // or the reason it is refused
    std::string looked_up;
  } rows[] = {
      {"\\\\server\\bbs\\doors.txt", "\\\\server\\bbs", "\\\\server\\bbs\\doors.txt"},
      {"\\\\localhost\\C$\\My BBS\\logs\\activity.log", "\\\\localhost\\C$",
       "\\\\localhost\\C$\\My BBS\\logs\\activity.log"},
      {"//server/bbs/doors.txt", "//server/bbs", "//server/bbs/doors.txt"},
      {"\\\\?\\C:\\BBS\\doors.txt", "\\\\?\\C:", "\\\\?\\C:\\BBS\\doors.txt"},
      {"\\\\?\\UNC\\server\\bbs\\doors.txt", "\\\\?\\UNC\\server\\bbs",
       "\\\\?\\UNC\\server\\bbs\\doors.txt"},
      {"\\\\server\\bbs\\..\\..\\x", "'..' above the root directory", ""},
      {"\\\\server", no_share, ""},
      {"\\\\server\\\\x", no_share, ""},
      {"\\\\", no_share, ""},
      {"\\\\server\\bbs", "an empty level in the name", ""},
      {"\\\\.\\COM1",
       "a device path (\\\\.\\...) names no file that brelvik reads or writes: name the file by "
       "its drive letter or its \\\\server\\share path",
       ""},
      {"\\\\?", "a \\\\?\\ path names a file here only with a drive letter (\\\\?\\C:\\...) or a "
                "share (\\\\?\\UNC\\server\\share\\...): name the file by its drive letter", ""},
      {"\\\\?\\Volume{1}\\x", "a \\\\?\\ path names a file here only with a drive letter "
                              "(\\\\?\\C:\\...) or a share (\\\\?\\UNC\\server\\share\\...): name "
                              "the file by its drive letter", ""},
  };
  for (const Row& row : rows) {
    Result<FileName> check = NormalizeFileName(row.name, {}, NameHost::kWindows);
    if (!check) {
      EXPECT_EQ(ErrorOf(check), row.drive) << row.name;
      continue;
    }
    EXPECT_EQ(check->drive, row.drive) << row.name;
    EXPECT_TRUE(check->absolute) << row.name;
    EXPECT_EQ(LookedUpName(*check), row.looked_up) << row.name;
  }
  // Elsewhere two separators name nothing, and the message says what to do instead.
  EXPECT_EQ(ErrorOf(NormalizeFileName("\\\\server\\bbs\\doors.txt", {}, NameHost::kPosix)),
            "a name that begins with two separators, as a Windows network path does, names "
            "nothing here: mount the share and name the file by its mount point");
}

}  // namespace
}  // namespace brelvik
