// The name lookup over a file system in memory: the host's names first, then each rules
// level as written, in capitals, and the first case-blind match in byte order.
#include "files/name_lookup.h"

#include <gtest/gtest.h>

#include "support/memory_file_system.h"

namespace brelvik {
namespace {

using testing::MemoryFileSystem;

std::string Found(MemoryFileSystem& files, const std::string& name, NameUse use) {
  Result<FileName> checked = CheckName(files, name);
  if (!checked) return "invalid: " + checked.problem().reason;
  Result<std::string> path = FindPath(files, *checked, use);
  return path ? *path : "error: " + path.problem().reason;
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
      {"nodir\\x.txt", create, "error: No such file or directory"},
      {"bulletin.ansi", create, "bulletin.ans"},
      {"Bbs\\New.Txt", create, "Bbs/New.Txt"},
      {"c:\\tmp\\board\\bbs\\logs\\activity.log", open, "/tmp/board/Bbs/logs/activity.log"},
      {"c:bbs\\activity.log", open, "error: No such file or directory"},
      {"..\\board\\both.txt", open, "../board/both.txt"},
      {"..\\..\\..\\x.txt", open, "error: '..' above the root directory"},
  };
  for (const Row& row : rows) EXPECT_EQ(Found(files, row.name, row.use), row.expected) << row.name;
}

// What the host has comes first, level by level, and the rules take over from the first
// level it lacks; names that are all 8.3 are found as before.
TEST(NameLookup, HostNamesComeFirst) {
  MemoryFileSystem files;
  files.AddFile("nordlys-board/logs/activity.log.1", "x");
  files.AddFile("nordlys-board/logs/ACTIVITY.LOG", "x");
  files.AddLink("dangling.link", "nowhere");
  struct Row {
    std::string name;
    NameUse use;
    std::string expected;
  } rows[] = {
      {"nordlys-board/logs/activity.log.1", NameUse::kOpenExisting,
       "nordlys-board/logs/activity.log.1"},
      {"nordlys-board/LOGS/activity.log", NameUse::kOpenExisting,
       "nordlys-board/logs/ACTIVITY.LOG"},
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
      {"/board/nordlys-board/logs/activity.log.1", NameUse::kOpenExisting,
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
