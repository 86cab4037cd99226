// The built program, run in a temporary board directory.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/bulletin_sizes.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace brelvik {
namespace {

using testing::AnsiBulletinSize;
using testing::PlainBulletinSize;
using testing::RunProgram;
using testing::TempDir;

// Board fixture that the tests write into a fresh directory before running the program and
// checking its exit status, output and files. The third line names the plain bulletin and the
// fourth the ANSI one, so tests that look for plain.txt or ansi.ans depend on this order.
const std::string kSettings = "Test BBS\r\n\r\nplain.txt\r\nansi.ans\r\n";
const std::string kDoors = "Trade Wars\r\nL.O.R.D.\r\n";
// CompleteRun expects the date of the connect line, 09-28-92, in the program's first line of
// output.
const std::string kLog = "x\r\nConnected at 2400 bps on 09-28-92\r\nDOOR #: 1 executed\r\n";
// Must equal the length of the first line of kSettings, because the expected bulletin sizes are
// computed from it.
const std::size_t kName = 8;  // "Test BBS"

void MakeBoard(const TempDir& dir, const std::string& settings = kSettings) {
  dir.Write("brelvik1.cfg", settings);
  dir.Write("brelvik2.cfg", kDoors);
  dir.Write("activity.log", kLog);
}

TEST(Run, NoLogNamed) {
  // Two cases: no argument at all, and one argument of blanks only. Both must end with status 2,
  // while the failures to open or read a file below end with 1.
  for (std::vector<std::string> args : {std::vector<std::string>{}, {"   "}}) {
    TempDir dir;
    MakeBoard(dir);
    auto result = RunProgram(dir.Path(), args);
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find("brelvik: no activity log named"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("usage: brelvik"), std::string::npos) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_FALSE(dir.Exists("plain.txt"));
    EXPECT_FALSE(dir.Exists("ansi.ans"));
  }
}

TEST(Run, SettingsAreReadBeforeTheLog) {
  TempDir dir;
  // The directory is empty, so the log is missing too; an error that names the settings file shows
  // which one is opened first.
  auto result = RunProgram(dir.Path(), {"nolog.txt"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "brelvik: cannot open site settings file \"brelvik1.cfg\" in " +
                            std::filesystem::canonical(dir.Path()).string() +
                            ": No such file or directory\n");
  // `brelvik -h` outside a board's directory: an option mistyped, most likely.
  auto mistyped = RunProgram(dir.Path(), {"-h"});
  EXPECT_EQ(mistyped.status, 1);
  EXPECT_EQ(mistyped.err, "brelvik: cannot open site settings file \"brelvik1.cfg\" in " +
                              std::filesystem::canonical(dir.Path()).string() +
                              ": No such file or directory (brelvik --help shows how to call it)\n");
  // With the settings in place the failure moves on to the door list, and the hint for a mistyped
  // option must still follow.
  dir.Write("brelvik1.cfg", kSettings);
  mistyped = RunProgram(dir.Path(), {"-h"});
  EXPECT_NE(mistyped.err.find("cannot open door list \"brelvik2.cfg\""), std::string::npos);
  EXPECT_NE(mistyped.err.find("(brelvik --help shows how to call it)\n"), std::string::npos);
}

TEST(Run, MissingLog) {
  TempDir dir;
  MakeBoard(dir);
  auto result = RunProgram(dir.Path(), {"nolog.txt"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err,
            "brelvik: cannot open activity log \"nolog.txt\" (NOLOG.TXT): No such file or "
            "directory\n");
  EXPECT_EQ(result.out, "");
  // A log that cannot be opened must stop the run before a bulletin is created.
  EXPECT_FALSE(dir.Exists("plain.txt"));
}

TEST(Run, CompleteRun) {
  TempDir dir;
  MakeBoard(dir);
  auto result = RunProgram(dir.Path(), {"activity.log"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out,
            "Brelvik (V 1.00)        09-28-92\n"
            "Analyzing Log File....Please Wait....\n"
            "Generating a plain ASCII Screen.....\n"
            "Generating colorful ANSI Screen.....\n");
  EXPECT_EQ(dir.Read("plain.txt").size(), PlainBulletinSize(kName, 1));
  EXPECT_EQ(dir.Read("ansi.ans").size(), AnsiBulletinSize(kName, 1));
}

TEST(Run, SamePathForBothLeavesTheAnsiBulletin) {
  TempDir dir;
  MakeBoard(dir, "Test BBS\r\n\r\nboth.txt\r\nBOTH.TXT\r\n");
  auto result = RunProgram(dir.Path(), {"activity.log"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err,
            "brelvik: warning: ANSI bulletin \"BOTH.TXT\" is the plain bulletin \"both.txt\": "
            "the file holds the last one written alone\n");
  // The ANSI bulletin starts with a five-byte escape sequence (ESC plus "[40m"), so finding it
  // here shows that the ANSI text was written last.
  EXPECT_EQ(dir.Read("both.txt").substr(0, 5), "\x1b[40m");
  // Holds only where file names are case-sensitive: BOTH.TXT must have been matched to both.txt,
  // not created beside it.
  EXPECT_FALSE(dir.Exists("BOTH.TXT"));
}

TEST(Run, LongLogLineNamesTheLine) {
  TempDir dir;
  MakeBoard(dir);
  dir.Write("activity.log", "a\r\nb\r\nc\r\n" + std::string(40'000, 'x') + "\r\n");
  auto result = RunProgram(dir.Path(), {"activity.log"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "brelvik: activity log \"activity.log\": line 4 is longer than 32766 bytes\n");
  EXPECT_FALSE(dir.Exists("plain.txt"));
}

TEST(Run, OddLogStillWritesBothBulletins) {
  TempDir dir;
  MakeBoard(dir);
  // The connect line comes first and no door line follows, unlike kLog; the run must still
  // succeed.
  dir.Write("activity.log", "Connected at 2400 bps on 09-28-92\r\n");
  auto result = RunProgram(dir.Path(), {"activity.log"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(dir.Read("plain.txt").size(), PlainBulletinSize(kName, 1, false));
}

}  // namespace
}  // namespace brelvik
