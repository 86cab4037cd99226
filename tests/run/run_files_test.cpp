// Names become open files here: the board's rules, the host's names and its open, over
// a file system in memory.
#include "run/run_files.h"

#include <gtest/gtest.h>

#include "support/memory_file_system.h"
#include "text/failure.h"
#include "support/failure_of.h"

namespace brelvik {
namespace {

using testing::MemoryFileSystem;

using testing::FailureOf;

// `run` keeps working with the other two, so it is declared last: built after them and destroyed
// before them. Each test gets a fresh set.
struct RunFilesTest : ::testing::Test {
  MemoryFileSystem files;
  Warnings warnings;
  RunFiles run{files, warnings};
};

TEST_F(RunFilesTest, OpensFilesUnderTheNameRules) {
  files.AddFile("activity.log", "abc\r\n");
  files.AddDirectory("adir");
  // Mode 0200 allows writing but no reading, which gives the "Permission denied" row below.
  files.AddFile("secret.log", "x\r\n", 0200);
  // The name is found although its case differs, and the line comes back without its CR LF.
  EXPECT_EQ(run.OpenLog("ACTIVITY.LOG").ReadLine(), "abc");
  run.Close();
  EXPECT_FALSE(run.IsOpen());

  // A message quotes the name as typed and adds the board's form in brackets where that differs:
  // "nodir/a.log" shows NODIR/A.LOG, while "ADIR" is in that form already.
  struct Row {
    const char* name;
    const char* message;
  } rows[] = {
      {"MISSING.LOG", "cannot open activity log \"MISSING.LOG\": No such file or directory"},
      {"ADIR", "cannot open activity log \"ADIR\": Is a directory"},
      {"secret.log", "cannot open activity log \"secret.log\": Permission denied"},
      {"", "cannot open activity log \"\": no file name given"},
      {"A*.LOG", "cannot open activity log \"A*.LOG\": the character '*' is not allowed in a name"},
      {"nodir/a.log",
       "cannot open activity log \"nodir/a.log\" (NODIR/A.LOG): No such file or "
       "directory"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(FailureOf([&] { run.OpenLog(row.name); }), row.message);
    EXPECT_FALSE(run.IsOpen()) << row.name;
  }
  // A name that looks like an option is still tried as a file; the hint about --help is added once
  // that fails.
  EXPECT_EQ(FailureOf([&] { run.OpenLog("-h"); }),
            "cannot open activity log \"-h\" (-H): No such file or directory (brelvik --help "
            "shows how to call it)");
  EXPECT_EQ(FailureOf([&] { run.OpenSettings("brelvik1.cfg", "site settings file"); }),
            "cannot open site settings file \"brelvik1.cfg\" in /board: No such file or directory");
  EXPECT_TRUE(warnings.empty());
}

TEST_F(RunFilesTest, CreateReplacesAnExistingFileAndKeepsItsMode) {
  // Far longer than the new text, so any part of the old bulletin that survived would show in the
  // comparison after the close.
  files.AddFile("OLD.TXT", std::string(10'000, 'o'), 0640);
  run.CreateOutput("old.txt", "bulletin").WriteLine("new");
  EXPECT_EQ(files.Read("OLD.TXT").size(), 10'000u) << "replaced before the close";
  run.Close();
  EXPECT_EQ(files.Read("OLD.TXT"), "new\r\n");
  EXPECT_EQ(files.ModeOf("OLD.TXT"), 0640u);
  // The file keeps the spelling it had, not the "old.txt" that was asked for, and nothing is left
  // beside it.
  EXPECT_EQ(files.Names("/board"), std::vector<std::string>{"OLD.TXT"});
}

// Both inputs are closed before the bulletins are tried, so the run has to remember what it read
// and not just what is open. One bulletin reaches its input by another case, the other through a
// link: the file decides, not the spelling.
TEST_F(RunFilesTest, ABulletinMayNotBeAFileTheRunRead) {
  files.AddFile("activity.log", "abc\r\n");
  files.AddFile("brelvik1.cfg", "x\r\n");
  files.AddLink("doors.lnk", "brelvik1.cfg");
  run.OpenLog("activity.log");
  run.Close();
  run.OpenSettings("brelvik1.cfg", "site settings file");
  run.Close();
  EXPECT_EQ(FailureOf([&] { run.CreateOutput("Activity.Log", "plain bulletin"); }),
            "plain bulletin \"Activity.Log\" (ACTIVITY.LOG) is the activity log \"activity.log\": "
            "not written");
  EXPECT_EQ(FailureOf([&] { run.CreateOutput("doors.lnk", "ANSI bulletin"); }),
            "ANSI bulletin \"doors.lnk\" is the site settings file \"brelvik1.cfg\" in "
            "/board: not written");
  EXPECT_FALSE(run.IsOpen());
  EXPECT_EQ(files.Read("activity.log"), "abc\r\n");
  EXPECT_EQ(files.Read("brelvik1.cfg"), "x\r\n");
  // A refusal does not spoil the run; the next bulletin under a free name is still written.
  run.CreateOutput("doors.txt", "plain bulletin").WriteLine("x");
  run.Close();
  EXPECT_EQ(files.Read("doors.txt"), "x\r\n");
}

// The run's part of the link rule: settings files and bulletins, not the log.
TEST_F(RunFilesTest, AsRootAnotherUsersLinkIsNotFollowed) {
  files.AddFile("/home/bob/secret.txt", "x\r\n");
  for (const char* name : {"brelvik1.cfg", "doors.txt", "activity.log"}) {
    files.AddLink(name, "/home/bob/secret.txt");
    // The owner is set on the link and not on its target, as the refusal's "belongs to user 2000"
    // shows.
    files.SetOwner(name, 2000);
  }
  // With the board itself root's, the link is the one thing left to refuse.
  files.SetOwner("/board", 0);
  files.SetUser(0);
  // The three opens differ in how their messages begin; the reason after that is the same but for
  // the name.
  auto link = [](const std::string& name) {
    return "the symbolic link \"/board/" + name + "\" belongs to user 2000 (mode 0777); run as "
           "root, brelvik uses only files and directories that root owns and no other user may "
           "write, so that no one else can steer it; run the job as the board's user instead "
           "(runuser -u bbs -- brelvik ..., that user's crontab, or User= in its systemd unit)";
  };
  EXPECT_EQ(FailureOf([&] { run.OpenSettings("brelvik1.cfg", "site settings file"); }),
            "cannot open site settings file \"brelvik1.cfg\" in /board: " + link("brelvik1.cfg"));
  EXPECT_EQ(FailureOf([&] { run.CreateOutput("doors.txt", "plain bulletin"); }),
            "cannot create plain bulletin \"doors.txt\": " + link("doors.txt"));
  // The log meets the same refusal as the settings file and the bulletin.
  EXPECT_EQ(FailureOf([&] { run.OpenLog("activity.log"); }),
            "cannot open activity log \"activity.log\": " + link("activity.log"));
  // Creating a bulletin through the link would have replaced or changed this text.
  EXPECT_EQ(files.Read("/home/bob/secret.txt"), "x\r\n");
}

// Before the door list is read, root's run refuses what it would go on to use: the
// second bulletin included, so that the first is not written either.
TEST_F(RunFilesTest, AsRootTheRestOfTheRunIsCheckedBeforeItGoesOn) {
  files.SetOwner("/board", 0);
  files.AddDirectory("/board/pub", 0775);
  files.SetOwner("/board/pub", 0);
  files.SetGroup("/board/pub", 50);
  files.SetUser(0);
  // The old bulletin is root's own, so the refusal can come from the directory alone, which group
  // 50 may write.
  files.AddFile("/board/pub/doors.ans", "old");
  files.SetOwner("/board/pub/doors.ans", 0);
  const std::string refused =
      FailureOf([&] { run.RefuseAhead("activity.log", "doors.txt", "pub/doors.ans"); });
  // Just the start is compared, as the advice for root follows the semicolon.
  EXPECT_TRUE(refused.starts_with("cannot create ANSI bulletin \"pub/doors.ans\": the directory "
                                  "\"/board/pub\" may be written by group 50 (mode 0775); "))
      << refused;
  EXPECT_EQ(files.Read("/board/pub/doors.ans"), "old");
  // Whatever else is wrong (here: nothing exists) is for the opens to tell, in order.
  run.RefuseAhead("activity.log", "doors.txt", "doors.ans");
  // The very call that was refused now goes through, because the rule about owners and writers is
  // for root's run. A failure thrown here would fail the test.
  files.SetUser(1000);
  run.RefuseAhead("activity.log", "doors.txt", "pub/doors.ans");
}

// RefuseAhead keeps each name's place for its open; a bulletin's place that no longer says
// what is there by the time it is written (the first bulletin made it, or the file was
// swapped for a link to the log) is looked up again, as a fresh run would.
TEST(RunFilesKept, ABulletinsPlaceIsLookedUpAgainWhenWhatIsThereChanged) {
  // The three ways a kept place goes stale: the plain bulletin creates the file that BOTH.TXT then
  // finds, doors.ans turns from a file into a link, and new.ans, missing before, appears as
  // NEW.ANS. An empty `failure` means that nothing was thrown.
  struct Row {
    const char* ansi;
    const char* laid;  // made after RefuseAhead, before the bulletins: a link to the log
    const char* failure;
    Warnings warnings;
  } rows[] = {
      {"BOTH.TXT", nullptr, "",
       {"ANSI bulletin \"BOTH.TXT\" is the plain bulletin \"both.txt\": the file holds the "
        "last one written alone"}},
      {"doors.ans", "doors.ans",
       "ANSI bulletin \"doors.ans\" is the activity log \"activity.log\": not written",
       {}},
      {"new.ans", "NEW.ANS",
       "ANSI bulletin \"new.ans\" (NEW.ANS) is the activity log \"activity.log\": not written",
       {}},
  };
  for (const Row& row : rows) {
    // A new file system and run for each row, since the kept places and the warnings belong to one
    // run.
    MemoryFileSystem files;
    Warnings warnings;
    RunFiles run{files, warnings};
    files.AddFile("activity.log", "abc\r\n");
    files.AddFile("brelvik2.cfg", "x\r\n");
    files.AddFile("doors.ans", "old");
    run.RefuseAhead("activity.log", "both.txt", row.ansi);
    run.OpenSettings("brelvik2.cfg", "door list");
    run.Close();
    run.OpenLog("activity.log");
    run.Close();
    // Laid after the log was read and before any bulletin is created: RefuseAhead has seen the old
    // state, and the run already knows the log as a file it read.
    if (row.laid != nullptr) files.AddLink(row.laid, "activity.log");
    run.CreateOutput("both.txt", "plain bulletin").WriteLine("plain");
    run.Close();
    // The Close is inside too, so that a failure at the end of writing would be caught like one at
    // the open.
    EXPECT_EQ(FailureOf([&] {
                run.CreateOutput(row.ansi, "ANSI bulletin").WriteLine("ansi");
                run.Close();
              }),
              row.failure)
        << row.ansi;
    EXPECT_EQ(warnings, row.warnings) << row.ansi;
    EXPECT_EQ(files.Read("activity.log"), "abc\r\n") << row.ansi;
  }
}

// The board would have cut the name to ACTIVITY.LOG; on this host that is another file.
TEST_F(RunFilesTest, ALogWhose83FormIsAnotherFileIsNotRead) {
  // "activity.log-20031128" cut to eight letters and three is ACTIVITY.LOG, which exists here. The
  // run says so and stops, where opening that file would report on a log nobody asked for.
  files.AddFile("ACTIVITY.LOG", "abc\r\n");
  EXPECT_EQ(FailureOf([&] { run.OpenLog("activity.log-20031128"); }),
            "cannot open activity log \"activity.log-20031128\" (ACTIVITY.LOG-20031128): no file "
            "is named \"activity.log-20031128\"; its 8.3 form \"ACTIVITY.LOG\" is another file: "
            "write the name you mean");
  EXPECT_FALSE(run.IsOpen());
  // The near miss is told in the failure alone, with no warning beside it.
  EXPECT_EQ(warnings, Warnings{});
}

TEST_F(RunFilesTest, WarningsGoToTheRunsSink) {
  run.CreateOutput("both.txt", "plain bulletin").WriteLine("plain");
  run.Close();
  // The second name finds the file the first one made, as case does not count. That is allowed,
  // unlike writing over an input, so it brings a warning and the later text stands.
  run.CreateOutput("BOTH.TXT", "ANSI bulletin").WriteLine("ansi");
  run.Close();
  EXPECT_EQ(warnings,
            (Warnings{"ANSI bulletin \"BOTH.TXT\" is the plain bulletin \"both.txt\": "
                      "the file holds the last one written alone"}));
  EXPECT_EQ(files.Read("both.txt"), "ansi\r\n");
}

TEST_F(RunFilesTest, AbandonKeepsTheOldBulletin) {
  files.AddFile("doors.txt", "old");
  // Long enough to pass the buffer, so that bytes really reach the file aside before the run gives
  // up.
  run.CreateOutput("doors.txt", "plain bulletin").WriteLine(std::string(10'000, 'n'));
  EXPECT_EQ(files.Names("/board").size(), 2u) << "no file written aside";
  run.Abandon();
  EXPECT_FALSE(run.IsOpen());
  EXPECT_EQ(files.Read("doors.txt"), "old");
  EXPECT_EQ(files.Names("/board"), std::vector<std::string>{"doors.txt"});
}

TEST_F(RunFilesTest, CreateFailures) {
  files.AddDirectory("sub");
  // Readable but not writable: the last row finds it and is denied.
  files.AddFile("locked.txt", "old", 0444);
  struct Row {
    const char* name;
    const char* message;
  } rows[] = {
      {"", "cannot create bulletin \"\": no file name given"},
      {"NODIR\\X.TXT",
       "cannot create bulletin \"NODIR\\X.TXT\": there is no directory \"NODIR\" in /board"},
      {"SUB", "cannot create bulletin \"SUB\": Is a directory"},
      {"A<B", "cannot create bulletin \"A<B\": the character '<' is not allowed in a name"},
      {"locked.txt-old",
       "cannot create bulletin \"locked.txt-old\" (LOCKED.TXT-OLD): no file is named "
       "\"locked.txt-old\"; its 8.3 form \"LOCKED.TXT\" is another file: to keep writing that "
       "file, write \"LOCKED.TXT\"; to make \"locked.txt-old\", move that file away first; or "
       "write another name"},
      {"locked.txt", "cannot create bulletin \"locked.txt\": Permission denied"},
  };
  // The failure comes from CreateOutput itself, before a line is written, and must leave no output
  // open.
  for (const Row& row : rows) {
    EXPECT_EQ(FailureOf([&] { run.CreateOutput(row.name, "bulletin"); }), row.message);
    EXPECT_FALSE(run.IsOpen()) << row.name;
  }
  // No row may leave a new file or a file aside; the two entries made above are all there is.
  EXPECT_EQ(files.Names("/board"), (std::vector<std::string>{"locked.txt", "sub"}));
  EXPECT_EQ(files.Read("locked.txt"), "old");
}

TEST_F(RunFilesTest, AFullDeviceFailsTheWriteThenTheCloseHasNothingLeft) {
  files.AddDevice("/dev/full", 0);
  // The writer is kept by reference so that the failing write and the Close after it can be tested
  // apart.
  LineWriter& out = run.CreateOutput("/dev/full", "plain bulletin");
  EXPECT_EQ(FailureOf([&] { out.WriteLine(std::string(10'000, 'x')); }),  // past the buffer
            "cannot write plain bulletin \"/dev/full\": No space left on device");
  // The failure has been told once already. Close must not try the same bytes again and throw a
  // second time.
  EXPECT_NO_THROW(run.Close());

  run.CreateOutput("/dev/full", "plain bulletin").WriteLine("short");  // still buffered
  // Five letters stay in the buffer, so the full device is first noticed when Close writes them
  // out; the failure has to be reported there and not lost.
  EXPECT_EQ(FailureOf([&] { run.Close(); }),
            "cannot write plain bulletin \"/dev/full\": No space left on device");
  // Even a Close that throws leaves nothing open.
  EXPECT_FALSE(run.IsOpen());
}

}  // namespace
}  // namespace brelvik
