// The whole run on a file system in memory: what it reads, writes and leaves when it
// fails, and the names a sysop's board gives it.
#include "run/run_sequence.h"

#include <gtest/gtest.h>

#include "host/host.h"
#include "support/bulletin_sizes.h"
#include "support/fake_console.h"
#include "support/memory_file_system.h"

namespace brelvik {
namespace {

using testing::AnsiBulletinSize;
using testing::MemoryFileSystem;
using testing::PlainBulletinSize;

// Four lines that end in CR LF: the board's name, an empty line, then the paths of the plain and
// the ANSI bulletin. Tests that need other paths or line ends build the same four lines by hand,
// so a change of order here must be made there too.
const std::string kSettings = "Test BBS\r\n\r\nplain.txt\r\nansi.ans\r\n";
const std::string kDoors = "Trade Wars\r\nL.O.R.D.\r\n";
const std::string kLog = "x\r\nConnected at 2400 bps on 09-28-92\r\nDOOR #: 1 executed\r\n";
// The length of the board's name, handed to the bulletin size helpers. Nothing ties it to
// kSettings, so the two must change together.
const std::size_t kName = 8;  // "Test BBS"

// A board that is ready to run once constructed. Tests add files, faults and owners between
// construction and Run, and those later changes are what the run meets.
struct Board {
  explicit Board(const std::string& settings = kSettings) {
    files.AddFile("brelvik1.cfg", settings);
    files.AddFile("brelvik2.cfg", kDoors);
    files.AddFile("activity.log", kLog);
  }
  // Runs on the board's own console and files, so a test can read the outcome from both
  // afterwards. The default tail is the name under which the constructor stored kLog.
  int Run(std::string_view tail = "activity.log") { return RunSequence(tail, console, files); }

  MemoryFileSystem files;
  testing::FakeConsole console{false};
};

// The status is asserted rather than expected: after a failed run the checks below would only add
// noise, so the test stops there and shows the error text.
TEST(RunSequence, CompleteRun) {
  Board board;
  ASSERT_EQ(board.Run(), 0) << board.console.err;
  EXPECT_EQ(board.console.err, "");
  // One string pins the order of the steps as well as their words: the log is analysed first, then
  // the plain screen is made, then the ANSI one.
  EXPECT_EQ(board.console.out,
            "Brelvik (V 1.00)        09-28-92\n"
            "Analyzing Log File....Please Wait....\n"
            "Generating a plain ASCII Screen.....\n"
            "Generating colorful ANSI Screen.....\n");
  EXPECT_EQ(board.files.Read("plain.txt").size(), PlainBulletinSize(kName, 1));
  EXPECT_EQ(board.files.Read("ansi.ans").size(), AnsiBulletinSize(kName, 1));
}

// The file system is empty, so the settings and nolog.txt are both missing. An error that names
// brelvik1.cfg proves which is opened first, and the empty output shows that the run stops before
// it prints its heading line.
TEST(RunSequence, SettingsAreReadBeforeTheLog) {
  MemoryFileSystem files;
  testing::FakeConsole console(false);
  EXPECT_EQ(RunSequence("nolog.txt", console, files), 1);
  EXPECT_EQ(console.err,
            "brelvik: cannot open site settings file \"brelvik1.cfg\" in /board: No such file or "
            "directory\n");
  EXPECT_EQ(console.out, "");
}

// Each row puts one obstacle in the way of a run and expects status 1 with one exact message. The
// ANSI bulletin must keep its old bytes in every row, while the plain one may be new where the
// failure comes later than its own writing. Together the rows fix the order: paths are checked,
// the log is read, then the plain bulletin is written, then the ANSI one.
TEST(RunSequence, FailuresLeaveTheFilesAsTheyWere) {
  using Step = MemoryFileSystem::Step;
  struct Row {
    const char* what;
    std::string plain_path;
    std::string ansi_path;
    // Null where the paths of the row are enough to make the run fail. The lambdas in the table
    // convert to this plain pointer because they capture nothing.
    void (*fault)(MemoryFileSystem&);
    // True where the ANSI bulletin fails while it is written or renamed: the finished plain
    // bulletin stays and is not rolled back. With room for PlainBulletinSize(kName, 1) + 100
    // bytes, the plain bulletin fits and the 100 bytes left are too few for the other.
    bool plain_complete;  // else untouched
    const char* message;
  } rows[] = {
      {"plain bulletin in a missing directory", "nodir/plain.txt", "ansi.ans", nullptr, false,
       "cannot create plain bulletin \"nodir/plain.txt\": there is no directory \"nodir\" in "
       "/board"},
      // What the ANSI bulletin would refuse, seen before either bulletin is written.
      {"ANSI bulletin in a missing directory", "plain.txt", "nodir/ansi.ans", nullptr, false,
       "cannot create ANSI bulletin \"nodir/ansi.ans\": there is no directory \"nodir\" in "
       "/board"},
      {"ANSI bulletin is a directory", "plain.txt", "/spool",
       [](MemoryFileSystem& files) { files.AddDirectory("/spool"); }, false,
       "cannot create ANSI bulletin \"/spool\": Is a directory"},
      {"ANSI bulletin is read-only", "plain.txt", "ansi.ans",
       [](MemoryFileSystem& files) { files.SetMode("ansi.ans", 0444); }, false,
       "cannot create ANSI bulletin \"ansi.ans\": Permission denied"},
      // A name the rules refuse fails before either bulletin is written.
      {"ANSI bulletin path invalid", "plain.txt", "ansi.ans;1", nullptr, false,
       "cannot create ANSI bulletin \"ansi.ans;1\": the character ';' is not allowed in a name"},
      {"ANSI bulletin whose 8.3 form is the log", "plain.txt", "activity.log-20261224", nullptr,
       false,
       "cannot create ANSI bulletin \"activity.log-20261224\" (ACTIVITY.LOG-20261224): no file "
       "is named \"activity.log-20261224\"; its 8.3 form \"ACTIVITY.LOG\" is another file: "
       "to keep writing that file, write \"ACTIVITY.LOG\"; to make \"activity.log-20261224\", "
       "move that file away first; or write another name"},
      {"plain bulletin on a full device", "/dev/full", "ansi.ans",
       [](MemoryFileSystem& files) { files.AddDevice("/dev/full", 0); }, false,
       "cannot write plain bulletin \"/dev/full\": No space left on device"},
      {"ANSI bulletin on a full device", "plain.txt", "/dev/full",
       [](MemoryFileSystem& files) { files.AddDevice("/dev/full", 0); }, true,
       "cannot write ANSI bulletin \"/dev/full\": No space left on device"},
      {"a disk that fills in the plain bulletin", "plain.txt", "ansi.ans",
       [](MemoryFileSystem& files) { files.SetDiskRoom(100); }, false,
       "cannot write plain bulletin \"plain.txt\": No space left on device"},
      {"a disk that fills in the ANSI bulletin", "plain.txt", "ansi.ans",
       [](MemoryFileSystem& files) { files.SetDiskRoom(PlainBulletinSize(kName, 1) + 100); }, true,
       "cannot write ANSI bulletin \"ansi.ans\": No space left on device"},
      {"the rename over the ANSI bulletin fails", "plain.txt", "ansi.ans",
       [](MemoryFileSystem& files) { files.Fail(Step::kRename, "ansi.ans", "Input/output error"); },
       true, "cannot replace ANSI bulletin \"ansi.ans\": Input/output error"},
      {"the log cannot be read", "plain.txt", "ansi.ans",
       [](MemoryFileSystem& files) { files.Fail(Step::kOpen, "activity.log", "Stale handle"); },
       false, "cannot open activity log \"activity.log\": Stale handle"},
  };
  for (const Row& row : rows) {
    Board board("Test BBS\r\n\r\n" + row.plain_path + "\r\n" + row.ansi_path + "\r\n");
    // The old bulletins go in before the fault, so that the 0444 mode, for example, meets an
    // ansi.ans that exists. Where a row sends a bulletin elsewhere, such as /dev/full, the file of
    // that kind in /board is a bystander that must not change.
    board.files.AddFile("plain.txt", "old plain");
    board.files.AddFile("ansi.ans", "old ansi");
    if (row.fault != nullptr) row.fault(board.files);
    EXPECT_EQ(board.Run(), 1) << row.what;
    EXPECT_EQ(board.console.err, "brelvik: " + std::string(row.message) + "\n") << row.what;
    // 9 is the length of "old plain". A bulletin cut short by the 100-byte disk would match
    // neither size.
    EXPECT_EQ(board.files.Read("plain.txt").size(),
              row.plain_complete ? PlainBulletinSize(kName, 1) : 9u)
        << row.what;
    EXPECT_EQ(board.files.Read("ansi.ans"), "old ansi") << row.what;
    // The whole listing is compared, so a temporary file that a failed write or rename left in the
    // directory shows up as an extra name.
    EXPECT_EQ(board.files.Names("/board"),
              (std::vector<std::string>{"activity.log", "ansi.ans", "brelvik1.cfg", "brelvik2.cfg",
                                        "plain.txt"}))
        << row.what << ": a file left beside the bulletins";
  }
}

// The names of a sysop's board: the host's names first, then the rules, each level
// looked up without regard to case, never through its 8.3 form.
// Both settings files saved with LF: one message and one command for both, but only for
// a door list the run would read (as root: one that root alone controls).
TEST(RunSequence, BothSettingsFilesWithLfAreToldAtOnce) {
  const std::string site =
      "brelvik: site settings file \"brelvik1.cfg\" in /board: line 1 holds a line feed: lines "
      "that end in LF alone must end in CR LF; ";
  // The rows differ in the owner of the door list alone. That decides whether its fault is told
  // and whether the advice names it for conversion.
  struct Row {
    const char* what;
    std::uint32_t door_list_owner;
    const char* door_list_fault;
    std::vector<std::string> converted;
  } rows[] = {
      {"root's own files", 0,
       "the door list \"brelvik2.cfg\" has the same fault (line 2 holds a line feed); ",
       {"brelvik1.cfg", "brelvik2.cfg"}},
      {"a door list another user may change", 1000, "", {"brelvik1.cfg"}},
  };
  for (const Row& row : rows) {
    Board board("Test BBS\n\nplain.txt\nansi.ans\n");
    board.files.AddFile("brelvik2.cfg", "Trade Wars\r\nUsurper\nGlobal War\n");
    board.files.AddFile("plain.txt", "old plain");
    // Everything else the run touches belongs to root, which leaves the door list as the one
    // possible reason for the two rows to differ.
    for (const char* path : {"/board", "brelvik1.cfg", "activity.log", "plain.txt"}) {
      board.files.SetOwner(path, 0);
    }
    board.files.SetOwner("brelvik2.cfg", row.door_list_owner);
    board.files.SetUser(0);
    EXPECT_EQ(board.Run(), 1) << row.what;
    // The advice is built by the same function the program offers, so this test pins which files
    // it covers and where it stands in the message, not its wording.
    EXPECT_EQ(board.console.err, site + row.door_list_fault +
                                     HostLineEndAdvice(row.converted, LineEndFile::kSettings) + "\n")
        << row.what;
    EXPECT_EQ(board.files.Read("plain.txt"), "old plain") << row.what;
  }
}

// Decoy logs are dated 11-29-03 and the wanted one 09-28-92, so a title with the wrong date would
// show that a rotated name had fallen through to the current log by way of its 8.3 form.
TEST(RunSequence, TheHostsNamesThenTheRules) {
  struct Row {
    const char* what;
    std::string settings;
    // The log must be among these, as no activity.log is added by default here. Adding a file also
    // gives the board its directories: "nordlys-board/bulletins/old" is there for that reason.
    std::vector<std::pair<std::string, std::string>> files;  // more files: name, bytes
    std::string log_name;
    int status;
    std::string err;
    // Empty means that the run must leave both bulletins as they were. A log without a date still
    // gives a title, with nothing on either side of "to".
    std::string title;  // line 2 of the plain bulletin, when it is written
    std::string plain_at = "plain.txt";
  } rows[] = {
      {"logrotate's first old log", kSettings,
       {{"logs/activity.log", "x\r\nConnected at 2400 bps on 11-29-03\r\n"},
        {"logs/activity.log.1", kLog}},
       "logs/activity.log.1", 0, "", "  Test BBS - Door Usage 09-28-92 to 09-28-92"},
      {"a dated old log", kSettings,
       {{"logs/activity.log", "x\r\nConnected at 2400 bps on 11-29-03\r\n"},
        {"logs/activity.log-20261224", kLog}},
       "logs/activity.log-20261224", 0, "", "  Test BBS - Door Usage 09-28-92 to 09-28-92"},
      {"a rotated name that is missing is not today's log", kSettings,
       {{"logs/activity.log", "x\r\nConnected at 2400 bps on 11-29-03\r\n"}},
       "logs/activity.log-20031128", 1,
       "brelvik: cannot open activity log \"logs/activity.log-20031128\" "
       "(logs/ACTIVITY.LOG-20031128): no file is named \"logs/activity.log-20031128\"; its 8.3 "
       "form \"logs/ACTIVITY.LOG\" is another file: write the name you mean\n",
       ""},
      {"neither the rotated name nor its 8.3 form", kSettings, {}, "logs/activity.log-20031128", 1,
       "brelvik: cannot open activity log \"logs/activity.log-20031128\" "
       "(LOGS/ACTIVITY.LOG-20031128): No such file or directory\n",
       ""},
      {"a misspelt log in a directory the host has", kSettings, {{"logs/activity.log", kLog}},
       "logs/activty.log", 1,
       "brelvik: cannot open activity log \"logs/activty.log\" (logs/ACTIVTY.LOG): No such file "
       "or directory\n",
       ""},
      // `brelvik logs\activty.log > NUL` in cmd keeps the blank before `>`, which the
      // lookup ignores and the message does not show.
      {"a misspelt log typed with blanks after it", kSettings, {{"logs/activity.log", kLog}},
       "logs/activty.log  ", 1,
       "brelvik: cannot open activity log \"logs/activty.log\" (logs/ACTIVTY.LOG): No such file "
       "or directory\n",
       ""},
      {"a log typed with a blank after it", kSettings, {{"logs/activity.log", kLog}},
       "logs/activity.log ", 0, "", "  Test BBS - Door Usage 09-28-92 to 09-28-92"},
      {"a missing bulletin directory with blanks after the path",
       "Test BBS\r\n\r\nbulletins/plain.txt   \r\nansi.ans\r\n",
       {{"activity.log", kLog}}, "activity.log", 1,
       "brelvik: cannot create plain bulletin \"bulletins/plain.txt\": there is no directory "
       "\"bulletins\" in /board\n",
       ""},
      {"a log in capitals, typed in small letters", kSettings, {{"LOGS/ACTIVITY.LOG", kLog}},
       "logs/activity.log", 0, "", "  Test BBS - Door Usage 09-28-92 to 09-28-92"},
      {"a log under long absolute directories", kSettings,
       {{"nordlys-board/activity-logs/activity.log", kLog}},
       "/board/nordlys-board/activity-logs/activity.log", 0, "",
       "  Test BBS - Door Usage 09-28-92 to 09-28-92"},
      {"bulletins under long directories",
       "Test BBS\r\n\r\n/board/nordlys-board/bulletins/plain.txt\r\nnordlys-board/bulletins/"
       "ansi.ans\r\n",
       {{"activity.log", kLog}, {"nordlys-board/bulletins/old", ""}}, "activity.log", 0, "",
       "  Test BBS - Door Usage 09-28-92 to 09-28-92", "nordlys-board/bulletins/plain.txt"},
      {"a bulletin directory that is missing",
       "Test BBS\r\n\r\nbulletins/plain.txt\r\nansi.ans\r\n",
       {{"activity.log", kLog}}, "activity.log", 1,
       "brelvik: cannot create plain bulletin \"bulletins/plain.txt\": there is no directory "
       "\"bulletins\" in /board\n",
       ""},
      {"the only connection line is line 1", kSettings,
       {{"activity.log", "Connected at 2400 bps on 09-28-92\r\nDOOR #: 1 executed\r\n"}},
       "activity.log", 0,
       "brelvik: warning: activity log \"activity.log\": no connection line was examined, so the "
       "bulletins show no dates (until the first date is found only lines 2, 4, 6 and so on are "
       "examined)\n",
       "  Test BBS - Door Usage  to "},
  };
  for (const Row& row : rows) {
    MemoryFileSystem files;
    files.AddFile("brelvik1.cfg", row.settings);
    files.AddFile("brelvik2.cfg", kDoors);
    for (const auto& [name, bytes] : row.files) files.AddFile(name, bytes);
    files.AddFile(row.plain_at, "old plain");
    files.AddFile("ansi.ans", "old ansi");
    testing::FakeConsole console(false);
    EXPECT_EQ(RunSequence(row.log_name, console, files), row.status) << row.what;
    // Compared on success too, since a run may end with status 0 and still print a warning, as the
    // last row does.
    EXPECT_EQ(console.err, row.err) << row.what;
    if (row.title.empty()) {
      EXPECT_EQ(files.Read(row.plain_at), "old plain") << row.what;
      EXPECT_EQ(files.Read("ansi.ans"), "old ansi") << row.what;
    } else {
      std::string plain = files.Read(row.plain_at);
      std::size_t start = plain.find("\r\n") + 2;
      EXPECT_EQ(plain.substr(start, plain.find("\r\n", start) - start), row.title) << row.what;
    }
  }
}

// Three steps are tried in turn. "Activity.Log" is not there as typed, so the spelling in capitals
// wins. For "ACTIVITY.log" neither exists, and of the two names that match without regard to case
// "Activity.log" comes first, as 'A' sorts before 'a'.
TEST(RunSequence, TheLogIsLookedUpAsTypedThenAsTheRulesSpellItThenIgnoringCase) {
  // Each spelling holds a log of its own date; the title says which one was read.
  struct Row {
    std::vector<const char*> present;
    const char* typed;
    const char* read;
  } rows[] = {
      {{"activity.log", "ACTIVITY.LOG"}, "activity.log", "activity.log"},
      {{"activity.log", "ACTIVITY.LOG"}, "Activity.Log", "ACTIVITY.LOG"},
      {{"activity.LOG", "Activity.log"}, "ACTIVITY.log", "Activity.log"},  // first in byte order
      {{"logs/act.log", "LOGS/act.log"}, "logs/act.log", "logs/act.log"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.typed);
    MemoryFileSystem files;
    files.AddFile("brelvik1.cfg", kSettings);
    files.AddFile("brelvik2.cfg", kDoors);
    // Starting at 10 keeps every day at two digits without padding: the first file present gets
    // 01-10-93 and the second 01-11-93.
    int day = 10;
    std::string wanted;
    for (const char* name : row.present) {
      std::string date = "01-" + std::to_string(day++) + "-93";
      files.AddFile(name, "x\r\nConnected at 2400 bps on " + date + "\r\n");
      // Remembers the date of the file the row expects to be read. The name in the row must be
      // spelled exactly as in its list, or no date is set and the check below proves nothing.
      if (std::string(name) == row.read) wanted = date;
    }
    testing::FakeConsole console(false);
    EXPECT_EQ(RunSequence(row.typed, console, files), 0) << console.err;
    EXPECT_NE(files.Read("plain.txt").find("Door Usage " + wanted), std::string::npos)
        << files.Read("plain.txt");
  }
}

}  // namespace
}  // namespace brelvik
