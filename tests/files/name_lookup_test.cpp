// The name lookup over a file system in memory: the host's names first, then each rules
// level as written, in capitals, and the first case-blind match in byte order; never its
// 8.3 form, which is looked up only to refuse a name that the board would have read as
// another file.
#include "files/name_lookup.h"

#include <gtest/gtest.h>

#include "support/memory_file_system.h"

namespace brelvik {
namespace {

using testing::MemoryFileSystem;

std::string Found(MemoryFileSystem& files, const std::string& name, NameUse use) {
  Result<FileName> checked = CheckName(files, name);
  if (!checked) return "invalid: " + checked.problem().reason;
  Result<Located> path = Locate(files, *checked, use);
  return path ? path->path : "error: " + path.problem().reason;
}

TEST(NameLookup, IgnoresCaseExactMatchFirst) {
  MemoryFileSystem files("/tmp/board");
  files.AddFile("/tmp/board/Bbs/logs/activity.log", "x");
  files.AddFile("both.txt", "lower");
  files.AddFile("BOTH.TXT", "upper");
  files.AddFile("mixed.txt", "m1");
  files.AddFile("Mixed.txt", "m2");
  const auto open = NameUse::kOpenExisting;
  const auto create = NameUse::kCreateOrReplace;
  struct Row {
    const char* name;
    NameUse use;
    const char* expected;
  } rows[] = {
      {"bbs\\LOGS\\Activity.Log", open, "Bbs/logs/activity.log"},
      {"both.txt", open, "both.txt"},
      {"Both.txt", open, "BOTH.TXT"},
      {"MIXED.TXT", open, "Mixed.txt"},  // first in byte order
      {"bbs/logs/activity.log ", open, "Bbs/logs/activity.log"},
      {"missing.txt", open, "error: No such file or directory"},
      {"nodir\\x.txt", create, "error: there is no directory \"nodir\" in /tmp/board"},
      {"bulletin.ansi", create, "bulletin.ansi"},
      {"Bbs\\New.Txt", create, "Bbs/New.Txt"},
      {"c:\\tmp\\board\\bbs\\logs\\activity.log", open, "/tmp/board/Bbs/logs/activity.log"},
      {"c:bbs\\activity.log", open, "error: No such file or directory"},
      {"..\\board\\both.txt", open, "../board/both.txt"},
      {"..\\..\\..\\x.txt", open, "error: '..' above the root directory"},
  };
  for (const Row& row : rows) EXPECT_EQ(Found(files, row.name, row.use), row.expected) << row.name;
}

// What the host has comes first, level by level, and the rules take over from the first
// level it lacks; names that are all 8.3 are found as before. A level missing as written
// and without regard to case is never its 8.3 form: that is refused when it is another
// file, else the level is missing, or created as written.
TEST(NameLookup, HostNamesComeFirst) {
  MemoryFileSystem files;
  files.AddFile("nordlys-board/logs/activity.log.1", "x");
  files.AddFile("nordlys-board/logs/ACTIVITY.LOG", "x");
  files.AddFile("nordlys-board/bulletin.ans", "x");
  files.AddFile("nordlys-board/Longdire.cto/x.txt", "x");
  files.AddLink("dangling.link", "nowhere");
  const auto open = NameUse::kOpenExisting;
  const auto create = NameUse::kCreateOrReplace;
  const std::string refused = "\" is another file: write the name you mean";
  // A new bulletin there: both ways on.
  auto either = [](const std::string& cut, const std::string& written) {
    return "\" is another file: to keep writing that file, write \"" + cut + "\"; to make \"" +
           written + "\", move that file away first; or write another name";
  };
  struct Row {
    std::string name;
    NameUse use;
    std::string expected;
  } rows[] = {
      {"nordlys-board/logs/activity.log.1", open, "nordlys-board/logs/activity.log.1"},
      {"nordlys-board/LOGS/activity.log", open, "nordlys-board/logs/ACTIVITY.LOG"},
      {"nordlys-board/logs/activity.log-20261224", open,
       "error: no file is named \"nordlys-board/logs/activity.log-20261224\"; its 8.3 form "
       "\"nordlys-board/logs/ACTIVITY.LOG" + refused},
      {"nordlys-board/logs/activity.log-20261224", create,
       "error: no file is named \"nordlys-board/logs/activity.log-20261224\"; its 8.3 form "
       "\"nordlys-board/logs/ACTIVITY.LOG" +
           either("nordlys-board/logs/ACTIVITY.LOG", "nordlys-board/logs/activity.log-20261224")},
      {"nordlys-board/LOGS/Activity.Log-20261224", create,
       "error: no file is named \"nordlys-board/LOGS/Activity.Log-20261224\"; its 8.3 form "
       "\"nordlys-board/LOGS/ACTIVITY.LOG" +
           either("nordlys-board/LOGS/ACTIVITY.LOG", "nordlys-board/LOGS/Activity.Log-20261224")},
      {"nordlys-board/logs/activity.log.2", open, "error: No such file or directory"},
      {"nordlys-board/logs/activity.log-20261226", open,
       "error: no file is named \"nordlys-board/logs/activity.log-20261226\"; its 8.3 form "
       "\"nordlys-board/logs/ACTIVITY.LOG" + refused},
      {"nordlys-board/logs/activity.lo", open, "error: No such file or directory"},
      {"NORDLYS-BOARD/logs/activity.log.1", open, "nordlys-board/logs/activity.log.1"},
      {"nordlys-board/./logs/../logs/activity.log.1", open, "nordlys-board/logs/activity.log.1"},
      {"nordlys-board/bulletin.ansi", create,
       "error: no file is named \"nordlys-board/bulletin.ansi\"; its 8.3 form "
       "\"nordlys-board/BULLETIN.ANS" +
           either("nordlys-board/BULLETIN.ANS", "nordlys-board/bulletin.ansi")},
      {"nordlys-board/bulletin.ans", create, "nordlys-board/bulletin.ans"},
      {"nordlys-board/Doors.ansi", create, "nordlys-board/Doors.ansi"},
      {"nordlys-board/doors-usage.txt", create, "nordlys-board/doors-usage.txt"},
      {"nordlys-board/doors.v2.txt", create, "nordlys-board/doors.v2.txt"},
      {"nordlys-board/DOORUSAGE", create, "nordlys-board/DOORUSAGE"},
      {"nordlys-board/doors.txt ", create, "nordlys-board/doors.txt"},  // padding goes
      {"nordlys-board/logs/activity.log.1 ", open, "nordlys-board/logs/activity.log.1"},
      // A directory level the same: refused through its 8.3 form, else missing.
      {"nordlys-board/longdirectoryname/x.txt", open,
       "error: no directory is named \"nordlys-board/longdirectoryname\"; its 8.3 form "
       "\"nordlys-board/LONGDIRE.CTO" + refused},
      {"nordlys-board/longdirectoryname/x.txt", create,
       "error: no directory is named \"nordlys-board/longdirectoryname\"; its 8.3 form "
       "\"nordlys-board/LONGDIRE.CTO" + refused},
      {"nordlys-board/longdire.cto/x.txt", open, "nordlys-board/Longdire.cto/x.txt"},
      {"nordlys-board/bulletins/x.txt", create,
       "error: there is no directory \"bulletins\" in /board/nordlys-board"},
      {"dangling.link", create, "dangling.link"},
      {"/board/nordlys-board/logs/activity.log.1", open,
       "/board/nordlys-board/logs/activity.log.1"},
  };
  for (const Row& row : rows) EXPECT_EQ(Found(files, row.name, row.use), row.expected) << row.name;
}

// A directory that cannot be read is not a missing file: taken for one, a bulletin would
// be created beside the file it was to replace.
TEST(NameLookup, AListingThatFailsSaysWhy) {
  MemoryFileSystem files;
  files.AddFile("logs/Activity.Log", "x");
  files.AddFile("logs/DOORS.TXT", "x");
  files.Fail(MemoryFileSystem::Step::kList, "logs", "Input/output error");
  // Found without the listing: the host's own name, and the rules' capitals.
  EXPECT_EQ(Found(files, "logs/Activity.Log", NameUse::kCreateOrReplace), "logs/Activity.Log");
  EXPECT_EQ(Found(files, "logs/doors.txt", NameUse::kCreateOrReplace), "logs/DOORS.TXT");
  EXPECT_EQ(Found(files, "logs/activity.log", NameUse::kCreateOrReplace),
            "error: Input/output error");
}

}  // namespace
}  // namespace brelvik
