// The built program on a board's real folder, where the host keeps long names: a name is
// used as written, found without regard to case, and never read or replaced through the
// 8.3 form that the board would have cut it to.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/temp_dir.h"

namespace brelvik {
namespace {

namespace fs = std::filesystem;
using testing::ProgramResult;
using testing::RunProgram;
using testing::TempDir;

const std::string kDoors = "Trade Wars\r\nUsurper\r\n";
const std::string kLiveLog = "x\r\nConnected at 2400 bps on 12-26-26\r\nDOOR #: 2 executed\r\n";

std::string LogOf(const std::string& date) {
  return "x\r\nConnected at 2400 bps on " + date + "\r\nDOOR #: 1 executed\r\n";
}

// Line 2 of a plain bulletin, or the ANSI one's bytes: either holds the date range.
bool ShowsDate(const std::string& bulletin, const std::string& date) {
  return bulletin.find(date + " to " + date) != std::string::npos;
}

// A file's path from the board's folder as the host tells one from another: Windows
// gives a replaced file the case its new name was written in, and tells none apart.
std::string Key(std::string path) {
#if defined(_WIN32)
  for (char& c : path) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
#endif
  return path;
}

// Every file under `dir` (the settings files too) and its bytes, by its Key.
std::map<std::string, std::string> FilesIn(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir)) {
    if (entry.is_regular_file()) {
      files[Key(fs::relative(entry.path(), dir).generic_string())] =
          testing::ReadFile(entry.path());
    }
  }
  return files;
}

TEST(Names, OnTheDiskAsWrittenNeverThroughThe83Form) {
  const std::string refused = "\" is another file: write the name you mean\n";
  struct Row {
    const char* what;
    std::string plain;  // the bulletin paths of brelvik1.cfg
    std::string ansi;
    std::vector<std::pair<std::string, std::string>> files;  // besides the settings: name, bytes
    std::string log_name;
    int status;
    std::string err;
    std::vector<std::string> written;  // the bulletins the run writes, by their names on disk
  } rows[] = {
      {"the dated bulletin name beside the live log", "logs/activity.log-20261224", "ansi.ans",
       {{"logs/activity.log", kLiveLog}, {"logs/activity.log.1", LogOf("12-24-26")},
        {"ansi.ans", "old ansi"}},
       "logs/activity.log.1", 1,
       "brelvik: cannot create plain bulletin \"logs/activity.log-20261224\" "
       "(logs/ACTIVITY.LOG-20261224): no file is named \"logs/activity.log-20261224\"; its 8.3 "
       "form \"logs/ACTIVITY.LOG\" is another file: to keep writing that file, write "
       "\"logs/ACTIVITY.LOG\"; to make \"logs/activity.log-20261224\", move that file away "
       "first; or write another name\n",
       {}},
      // The ANSI bulletin renamed beside the one the board wrote under its 8.3 name.
      {"a longer name beside the old bulletin", "doors.txt", "doors.ansi",
       {{"activity.log", LogOf("09-28-92")}, {"doors.txt", "old plain"}, {"doors.ans", "old ansi"}},
       "activity.log", 1,
       "brelvik: cannot create ANSI bulletin \"doors.ansi\" (DOORS.ANSI): no file is named "
       "\"doors.ansi\"; its 8.3 form \"DOORS.ANS\" is another file: to keep writing that file, "
       "write \"DOORS.ANS\"; to make \"doors.ansi\", move that file away first; or write "
       "another name\n",
       {}},
      {"a new bulletin in a directory not made yet", "bulletins/door-usage.txt", "doors.ans",
       {{"activity.log", LogOf("09-28-92")}, {"doors.ans", "old ansi"}}, "activity.log", 1,
       "brelvik: cannot create plain bulletin \"bulletins/door-usage.txt\": there is no "
       "directory \"bulletins\" in DIR\n",
       {}},
      {"the missing dated log", "doors.txt", "doors.ans",
       {{"logs/activity.log", kLiveLog}, {"doors.txt", "old plain"}, {"doors.ans", "old ansi"}},
       "logs/activity.log-20261226", 1,
       "brelvik: cannot open activity log \"logs/activity.log-20261226\" "
       "(logs/ACTIVITY.LOG-20261226): no file is named \"logs/activity.log-20261226\"; its 8.3 "
       "form \"logs/ACTIVITY.LOG" + refused,
       {}},
      {"a log directory missing, its 8.3 form another", "doors.txt", "doors.ans",
       {{"logs.arc/activity.log", kLiveLog}, {"doors.txt", "old plain"}, {"doors.ans", "old ansi"}},
       "logs.archive/activity.log", 1,
       "brelvik: cannot open activity log \"logs.archive/activity.log\" "
       "(LOGS.ARCHIVE/ACTIVITY.LOG): no directory is named \"logs.archive\"; its 8.3 form "
       "\"LOGS.ARC" + refused,
       {}},
      {"new bulletins with long names", "bulletins/doors-usage.txt", "bulletins/bulletin.ansi",
       {{"activity.log", LogOf("09-28-92")}, {"bulletins/old.txt", "x"}}, "activity.log", 0, "",
       {"bulletins/doors-usage.txt", "bulletins/bulletin.ansi"}},
      {"a new bulletin with two dots, in capitals", "doors.v2.txt", "Doors.ANSI",
       {{"activity.log", LogOf("09-28-92")}}, "activity.log", 0, "",
       {"doors.v2.txt", "Doors.ANSI"}},
      {"settings in capitals find the bulletins", "DOORS.TXT", "BBS/DOORS.ANS",
       {{"activity.log", LogOf("09-28-92")}, {"doors.txt", "old plain"},
        {"bbs/doors.ans", "old ansi"}},
       "activity.log", 0, "", {"doors.txt", "bbs/doors.ans"}},
      {"a name padded as FAT pads it", "DOORS   .TXT", "doors.ans ",
       {{"activity.log", LogOf("09-28-92")}, {"doors.txt", "old plain"}},
       "activity.log", 0, "", {"doors.txt", "doors.ans"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TempDir dir;
    dir.Write("brelvik1.cfg", "Test BBS\r\n\r\n" + row.plain + "\r\n" + row.ansi + "\r\n");
    dir.Write("brelvik2.cfg", kDoors);
    for (const auto& [name, bytes] : row.files) {
      fs::create_directories((dir.Path() / name).parent_path());
      dir.Write(name, bytes);
    }
    const std::map<std::string, std::string> before = FilesIn(dir.Path());

    ProgramResult result = RunProgram(dir.Path(), {row.log_name});
    EXPECT_EQ(result.status, row.status);
    std::string err = row.err;
    if (std::size_t at = err.find(" DIR"); at != std::string::npos) {
      err.replace(at + 1, 3, fs::canonical(dir.Path()).string());
    }
    EXPECT_EQ(result.err, err);
    // Every other file byte for byte as it was, and no file made but the bulletins.
    std::map<std::string, std::string> after = FilesIn(dir.Path());
    for (const std::string& bulletin : row.written) {
      ASSERT_EQ(after.count(Key(bulletin)), 1u) << bulletin << " not written under that name";
      EXPECT_TRUE(ShowsDate(after[Key(bulletin)], "09-28-92")) << bulletin;
      after.erase(Key(bulletin));
    }
    std::map<std::string, std::string> kept = before;
    for (const std::string& bulletin : row.written) kept.erase(Key(bulletin));
    EXPECT_EQ(after, kept);
    if (row.status != 0) continue;

    // The next night's run finds the bulletins under the same names and replaces them.
    dir.Write(row.log_name, LogOf("09-29-92"));
    result = RunProgram(dir.Path(), {row.log_name});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    after = FilesIn(dir.Path());
    for (const std::string& bulletin : row.written) {
      ASSERT_EQ(after.count(Key(bulletin)), 1u) << bulletin << " not found by the next run";
      EXPECT_TRUE(ShowsDate(after[Key(bulletin)], "09-29-92")) << bulletin;
      after.erase(Key(bulletin));
    }
    kept.erase(Key(row.log_name));
    after.erase(Key(row.log_name));
    EXPECT_EQ(after, kept) << "a file made beside the bulletins";
  }
}

}  // namespace
}  // namespace brelvik
