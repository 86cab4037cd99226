// A bulletin is replaced whole or not at all, and never overwrites what the run reads:
// signals, a file-size limit and overlapping runs against the old bulletin, targets that
// are links, FIFOs and devices, permissions, and which of several spellings is read.
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <pwd.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <thread>

#include "brelvik_emulator.h"
#include "run/run_sequence.h"
#include "host/file_system.h"
#include "support/bulletin_sizes.h"
#include "support/fake_console.h"
#include "support/memory_file_system.h"
#include "support/acl.h"
#include "support/other_user.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/wait.h"
#include "text/interrupt.h"

namespace brelvik {
namespace {

namespace fs = std::filesystem;
using testing::Deadline;
using testing::RunProgram;
using testing::TempDir;

// Four CRLF lines: the system name, an empty second line, the plain bulletin's path and the ANSI
// bulletin's path. Tests that aim a bulletin elsewhere build the same four lines with another
// third or fourth one, so the order has to stay.
const std::string kSettings = "Replace BBS\r\n\r\ndoors.txt\r\ndoors.ans\r\n";
const std::string kDoors = "Trade Wars\r\nL.O.R.D.\r\nBarren Realms\r\n";
const std::string kLog = "x\r\nConnected at 2400 bps on 09-28-92\r\nDOOR #: 1 executed\r\n";
// Differs from kLog in speed, date and door number, so that the overlap test can tell a bulletin
// made from one log from a bulletin made from the other.
const std::string kOtherLog = "x\r\nConnected at 9600 bps on 01-15-93\r\nDOOR #: 3 executed\r\n";
// Neither old text is something a complete run writes, so reading it back afterwards shows that
// the file was left alone, not rewritten with equal content.
const std::string kOldPlain = "old plain bulletin\r\n";
const std::string kOldAnsi = "\x1b[40m old ANSI bulletin\r\n";

// Writes the three inputs only. A test that needs old bulletins adds them itself, and one that
// needs another log writes activity.log again after this call, as Expected does.
void MakeBoard(const TempDir& dir, const std::string& settings = kSettings) {
  dir.Write("brelvik1.cfg", settings);
  dir.Write("brelvik2.cfg", kDoors);
  dir.Write("activity.log", kLog);
}

struct Bulletins {
  std::string plain;
  std::string ansi;
};

// What a complete run on `log` writes, made in a board of its own.
Bulletins Expected(const std::string& log) {
  // The reference comes from the same program, run undisturbed in a directory of its own. Tests
  // that compare with it therefore check what survives a signal, a link or a mount, and keep
  // working when the bulletin's layout changes.
  TempDir dir;
  MakeBoard(dir);
  dir.Write("activity.log", log);
  auto result = RunProgram(dir.Path(), {"activity.log"});
  EXPECT_EQ(result.status, 0) << result.err;
  return {dir.Read("doors.txt"), dir.Read("doors.ans")};
}

// Lists one level only, so a subdirectory counts as a single name. Names with a leading dot are
// included, which matters because a bulletin's unfinished file has such a name. The set makes the
// result independent of the order in which the directory is read.
std::set<std::string> Entries(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// A finished board: three inputs and two bulletins. Equality with this set means that no
// unfinished file was left behind, and more than five entries during a run means that one exists
// at that moment.
const std::set<std::string> kBoardFiles = {"activity.log", "brelvik1.cfg", "brelvik2.cfg",
                                           "doors.ans", "doors.txt"};

// The program with standard output a pipe of a single page, which holds one progress
// line until the test reads it: the program waits for room before each of the next.
struct PipedChild {
  pid_t pid = -1;
  // The read end of the child's standard output, in blocking mode. ReadToEnd closes it, so no read
  // may follow that call.
  int out = -1;

  // Returns void because GoogleTest's ASSERT macros need that. They leave only this method, not
  // the test that called it, and the results are handed over in pid and out.
  void Start(const fs::path& dir) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // F_SETPIPE_SZ returns the capacity really set, which the kernel rounds up to whole pages. The
    // check demands exactly 4096, because with a second page the pipe would take another progress
    // line and the program would stop at a later point than the tests expect.
    ASSERT_EQ(::fcntl(fds[1], F_SETPIPE_SZ, 4096), 4096);
    pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(fds[0]);
      // _exit leaves the forked copy at once, without running the test program's exit handlers or
      // flushing its buffered output a second time. The status 126 is none of those the tests
      // expect from the program.
      if (::chdir(dir.c_str()) != 0) ::_exit(126);
      int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, 0);
      ::dup2(fds[1], 1);
      ::dup2(null, 2);
      testing::ExecProgram(BRELVIK_EXE, {"activity.log"});
    }
    ::close(fds[1]);
    // With the parent's write end closed just above, only the child holds one. The read end
    // therefore reports end of file when the program is gone, which ReadToEnd relies on.
    out = fds[0];
  }
  // Reads byte by byte so that nothing after the newline is taken from the pipe; later text stays
  // for the next ReadLine or for ReadToEnd. Emptying the pipe is also what lets the program go on
  // to its next line. At end of file or on an error it returns what it has, without a newline.
  std::string ReadLine() {
    std::string line;
    char c;
    while (::read(out, &c, 1) == 1) {
      line += c;
      if (c == '\n') break;
    }
    return line;
  }
  // Draining the pipe gives a waiting program room to finish its output. Call it once and before
  // Wait: a program still blocked on a full pipe might not exit, and the descriptor is closed
  // here.
  std::string ReadToEnd() {
    std::string text;
    EXPECT_TRUE(testing::ReadUntilClosed(out, text, Deadline())) << "still writing: " << text;
    ::close(out);
    return text;
  }
  // A negative status means that the deadline passed. The child is then killed and reaped so that
  // it does not outlive the test, and the negative value is still returned, which fails the
  // caller's comparison.
  int Wait() {
    int status = testing::WaitForExit(pid, Deadline());
    if (status < 0) testing::KillAndReap(pid);
    return status;
  }
};

// The one-page pipe fixes the moment of the signal. Once the banner is read, the analysis line
// fills the pipe and the program stops at the plain bulletin's progress line with its new file
// open. Reading the analysis line too lets the plain bulletin finish and moves the stop to the
// ANSI one.
TEST(Replace, ASignalWhileABulletinIsOpenLeavesTheOldOne) {
  const Bulletins fresh = Expected(kLog);
  struct Row {
    int signal;
    bool in_ansi;  // else in the plain bulletin
    // 128 plus the signal's number: SIGTERM is 15 and gives 143, SIGHUP is 1 and gives 129, SIGINT
    // is 2 and gives 130. SIGKILL cannot be caught, so its 137 stands for a process that had no
    // chance to clean up.
    int status;
  } rows[] = {
      {SIGKILL, false, 128 + SIGKILL}, {SIGTERM, false, 143}, {SIGHUP, false, 129},
      {SIGINT, false, 130},            {SIGTERM, true, 143},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(strsignal(row.signal)) + (row.in_ansi ? " in the ANSI bulletin" : ""));
    TempDir dir;
    MakeBoard(dir);
    dir.Write("doors.txt", kOldPlain);
    dir.Write("doors.ans", kOldAnsi);
    PipedChild child;
    child.Start(dir.Path());
    EXPECT_EQ(child.ReadLine(), std::string(kBanner) + "\n");
    if (row.in_ansi) {
      EXPECT_EQ(child.ReadLine(), std::string(kAnalyzing) + "\n");
    }
    // Its new bulletin exists beside the old one (the plain one already in place when the
    // ANSI one is meant), and it waits to show its progress line.
    bool waiting = testing::WaitUntil(
        [&] {
          // The entry count alone cannot tell the two bulletins apart, since the plain one's
          // unfinished file raises it too. For the ANSI row, doors.txt must therefore already hold
          // the fresh content. Being asleep then shows that the program has reached its wait.
          return (!row.in_ansi || dir.Read("doors.txt") == fresh.plain) &&
                 Entries(dir.Path()).size() > kBoardFiles.size() && testing::IsAsleep(child.pid);
        },
        Deadline());
    // The child is ended before the assertion, because a failing ASSERT leaves the test at once
    // and would leave the process running.
    if (!waiting) testing::KillAndReap(child.pid);
    ASSERT_TRUE(waiting) << "the program did not wait beside a new bulletin";
    ::kill(child.pid, row.signal);
    // After SIGKILL the unfinished file stays behind, so this row has no cleanup to wait for.
    // TheNextRunRemovesWhatKilledRunsLeft covers what becomes of that file.
    if (row.signal != SIGKILL) {
      // Given up while standard output still has no room for the progress line.
      EXPECT_TRUE(
          testing::WaitUntil([&] { return Entries(dir.Path()) == kBoardFiles; }, Deadline()));
    }
    // Reading starts only now, after the cleanup was seen, so the cleanup cannot have depended on
    // a reader making room. It must still come before Wait, since the *Break* line needs room in
    // the pipe.
    std::string out = child.ReadToEnd();
    EXPECT_EQ(child.Wait(), row.status);
    EXPECT_EQ(dir.Read("doors.txt"), row.in_ansi ? fresh.plain : kOldPlain);
    EXPECT_EQ(dir.Read("doors.ans"), kOldAnsi);
    if (row.signal != SIGKILL) {
      // The progress line that the program was waiting to show must be dropped, not printed late
      // once the pipe is drained: it would announce a bulletin that was given up.
      EXPECT_EQ(out.find(row.in_ansi ? kAnsiProgress : kPlainProgress), std::string::npos) << out;
      EXPECT_NE(out.find("*Break*"), std::string::npos) << out;
    }
  }
}

TEST(Replace, AFileSizeLimitInTheMiddleLeavesTheOldBulletin) {
  // A system name of 3,000 bytes: a plain bulletin of 3,509 bytes, an ANSI one of 3,693.
  const std::string settings = std::string(3000, 'N') + "\r\n\r\ndoors.txt\r\ndoors.ans\r\n";
  struct Row {
    // The limit holds for each file, not for their sum. 2000 is below the plain bulletin's 3,509
    // bytes, so the first bulletin fails. 3600 lies between 3,509 and 3,693, so the plain one is
    // finished and the ANSI one fails. A change in the layout that moves these sizes needs new
    // limits.
    long long limit;
    bool plain_new;
  } rows[] = {{2000, false}, {3600, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.limit);
    TempDir dir;
    MakeBoard(dir, settings);
    dir.Write("doors.txt", kOldPlain);
    dir.Write("doors.ans", kOldAnsi);
    testing::ChildLimits limits;
    limits.file_size_limit = row.limit;
    auto result = RunProgram(dir.Path(), {"activity.log"}, limits);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("File too large"), std::string::npos) << result.err;
    if (row.plain_new) {
      // Only the size is compared here, because Expected uses the short system name of kSettings
      // and its bytes would not match this board's 3,000-byte name.
      EXPECT_EQ(dir.Read("doors.txt").size(), testing::PlainBulletinSize(3000, 2));
    } else {
      EXPECT_EQ(dir.Read("doors.txt"), kOldPlain);
    }
    EXPECT_EQ(dir.Read("doors.ans"), kOldAnsi);
    // A write that fails must also remove the unfinished file, not only keep the old bulletin.
    EXPECT_EQ(Entries(dir.Path()), kBoardFiles);
  }
}

// One thread keeps reading both bulletins while four runs at a time replace them, for 40 rounds.
// At no moment may a read find anything but one of the two complete versions.
TEST(Replace, OverlappingRunsNeverShowAShortOrMixedBulletin) {
  const Bulletins one = Expected(kLog);
  const Bulletins other = Expected(kOtherLog);
  // If both logs gave the same ANSI bulletin, a mixture of the two could not be noticed and the
  // test would prove nothing, so it stops here.
  ASSERT_NE(one.ansi, other.ansi);
  TempDir dir;
  MakeBoard(dir);
  dir.Write("other.log", kOtherLog);
  // The board starts with complete bulletins, so that the reader does not find a missing file
  // before the first run has finished and count it as a short one.
  dir.Write("doors.txt", one.plain);
  dir.Write("doors.ans", one.ansi);
  std::atomic<bool> done{false};
  std::atomic<int> reads{0};
  // Written by the reader thread alone and looked at by the test only after join, so it needs no
  // lock. The counters and the flag are shared while threads run and are atomic.
  std::string bad;
  std::thread reader([&] {
    while (!done) {
      for (const char* name : {"doors.txt", "doors.ans"}) {
        std::string seen = dir.Read(name);
        // Index 6 is the first letter after the dot: 't' in "doors.txt", 'a' in "doors.ans".
        bool plain = name[6] == 't';
        // Each bulletin is judged by itself. The plain one may come from one run and the ANSI one
        // from another, since the two are replaced in separate steps; only a mixture inside one
        // file is wrong.
        bool whole = plain ? seen == one.plain || seen == other.plain
                           : seen == one.ansi || seen == other.ansi;
        // Keeps the first bad reading only, so that the message shows where the trouble began.
        if (!whole && bad.empty()) {
          bad = std::string(name) + " held " + std::to_string(seen.size()) + " bytes";
        }
        ++reads;
      }
    }
  });
  for (int round = 0; round < 40; ++round) {
    std::vector<std::thread> runs;
    std::atomic<int> failed{0};
    for (const char* log : {"activity.log", "other.log", "activity.log", "other.log"}) {
      // The log's name is captured by value because the loop variable changes while the thread
      // still runs. The rest is captured by reference and outlives the threads, which are joined
      // within the same round.
      runs.emplace_back([&, log] {
        if (RunProgram(dir.Path(), {log}).status != 0) ++failed;
      });
    }
    for (std::thread& run : runs) run.join();
    EXPECT_EQ(failed, 0) << "round " << round;
  }
  // The flag has to be set before join, or the reader would loop for ever and join would not
  // return.
  done = true;
  reader.join();
  EXPECT_EQ(bad, "") << "after " << reads << " reads";
  EXPECT_GT(reads, 0);
  std::set<std::string> files = kBoardFiles;
  files.insert("other.log");
  // After 160 runs, 40 rounds of four, no unfinished file may remain, not even from runs that were
  // writing the same bulletin at the same time.
  EXPECT_EQ(Entries(dir.Path()), files);
}

TEST(Replace, LinksFifosAndDevicesAsTargets) {
  const Bulletins fresh = Expected(kLog);
  {
    SCOPED_TRACE("a symbolic link to an existing bulletin, and one to a missing one");
    TempDir dir;
    MakeBoard(dir);
    fs::create_directory(dir.Path() / "real");
    dir.Write("real/doors.txt", kOldPlain);
    // This link is relative and its target exists; the next is absolute and its target does not.
    // Both forms must lead the run to the place that the link names.
    fs::create_symlink("real/doors.txt", dir.Path() / "doors.txt");
    fs::create_symlink(dir.Path() / "real" / "new.ans", dir.Path() / "doors.ans");
    auto result = RunProgram(dir.Path(), {"activity.log"});
    EXPECT_EQ(result.status, 0) << result.err;
    // Renaming a new file over the link's own name would turn it into a regular file. That both
    // are still links shows that the replacement happened at their targets.
    EXPECT_TRUE(fs::is_symlink(dir.Path() / "doors.txt"));
    EXPECT_TRUE(fs::is_symlink(dir.Path() / "doors.ans"));
    EXPECT_EQ(dir.Read("real/doors.txt"), fresh.plain);
    EXPECT_EQ(dir.Read("real/new.ans"), fresh.ansi);
    std::set<std::string> files = kBoardFiles;
    files.insert("real");
    EXPECT_EQ(Entries(dir.Path()), files);
    EXPECT_EQ(Entries(dir.Path() / "real"), (std::set<std::string>{"doors.txt", "new.ans"}));
  }
  {
    SCOPED_TRACE("a FIFO, written in place");
    TempDir dir;
    MakeBoard(dir);
    ASSERT_EQ(::mkfifo((dir.Path() / "doors.txt").c_str(), 0600), 0);
    // Opened without blocking because there is no writer yet. The descriptor has to stay open
    // during the run: it is the reader that the program's end of the FIFO needs, and it keeps the
    // written bytes from being lost when the program exits.
    int fifo = ::open((dir.Path() / "doors.txt").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(fifo, 0);
    auto result = RunProgram(dir.Path(), {"activity.log"});  // the bulletin fits the pipe
    EXPECT_EQ(result.status, 0) << result.err;
    std::string got;
    char chunk[4096];
    ssize_t n;
    // The program has exited by now, so no writer is left, and the loop ends with a read of 0 once
    // the pipe is empty.
    while ((n = ::read(fifo, chunk, sizeof chunk)) > 0) {
      got.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(fifo);
    EXPECT_EQ(got, fresh.plain);
    // Had the run put a new file in its place, this name would now be a regular file.
    EXPECT_TRUE(fs::is_fifo(dir.Path() / "doors.txt"));
    EXPECT_EQ(Entries(dir.Path()), kBoardFiles);
  }
  {
    SCOPED_TRACE("/dev/null");
    TempDir dir;
    MakeBoard(dir, "Replace BBS\r\n\r\n/dev/null\r\ndoors.ans\r\n");
    auto result = RunProgram(dir.Path(), {"activity.log"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    EXPECT_EQ(dir.Read("doors.ans"), fresh.ansi);
  }
}

TEST(Replace, TheOldBulletinsPermissionsAndOwnerCarryOver) {
  const Bulletins fresh = Expected(kLog);
  for (fs::perms mode : {fs::perms(0640), fs::perms(0666), fs::perms(0604)}) {
    SCOPED_TRACE(static_cast<int>(mode));
    TempDir dir;
    MakeBoard(dir);
    dir.Write("doors.txt", kOldPlain);
    fs::permissions(dir.Path() / "doors.txt", mode);
    const bool root = ::geteuid() == 0;
    // As root, a bulletin another user could write is refused (Trust tests): root's own
    // bulletin keeps its group.
    if (root && mode == fs::perms(0666)) continue;
    if (root) {
      // The group is made different from root's own, so that a new file which simply took the
      // group of the running user would be noticed below.
      ASSERT_EQ(::chown((dir.Path() / "doors.txt").c_str(), 0, 65534), 0);
    }
    // The umask belongs to the whole process and is inherited by the child, so it is set here
    // around the run and put back directly afterwards, before other tests create files.
    mode_t saved = ::umask(0022);  // the child's: a 0666 bulletin must stay 0666 all the same
    auto result = RunProgram(dir.Path(), {"activity.log"});
    ::umask(saved);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(dir.Read("doors.txt"), fresh.plain);
    struct stat info {};
    ASSERT_EQ(::stat((dir.Path() / "doors.txt").c_str(), &info), 0);
    // The mask 07777 drops the file type bits and keeps the permissions with the setuid, setgid
    // and sticky bits. Under umask 0022 a file merely created with 0666 would end as 0644, so
    // equality needs the mode to be set explicitly.
    EXPECT_EQ(info.st_mode & 07777, static_cast<mode_t>(mode));
    if (root) {
      EXPECT_EQ(info.st_uid, 0u);
      EXPECT_EQ(info.st_gid, 65534u);
    }
  }
}

// Run by nobody with a second group: a bulletin of that group is replaced and keeps it;
// one of a group nobody is not in is written in place, with a warning, since a new file
// would take nobody's group and lock out callers who read it through its own.
TEST(Replace, AGroupTheUserMayNotGiveKeepsTheBulletinInPlace) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "run as root to test this: only root can run the program as a user with "
                    "a group of the test's choosing";
  }
  testing::PlaceForNobody nobody;
  if (!nobody.Ready()) GTEST_SKIP() << nobody.WhyNot();
  // Two group numbers that name no group here: nobody's second group and another.
  std::vector<gid_t> free;
  // Searches upwards from 4242 for two numbers without an entry in the group database. A nameless
  // group appears in the warning by its number, which is how the expected text below is built.
  for (gid_t gid = 4242; free.size() < 2; ++gid) {
    if (::getgrgid(gid) == nullptr) free.push_back(gid);
  }
  const gid_t second = free[0];
  const gid_t other = free[1];
  const testing::OtherUser user = testing::Nobody();
  const Bulletins fresh = Expected(kLog);
  TempDir dir(nobody.Path());
  fs::permissions(dir.Path(), fs::perms::all);
  MakeBoard(dir);
  dir.Write("doors.txt", kOldPlain);
  dir.Write("doors.ans", kOldAnsi);
  // Nobody owns both bulletins and may write in the directory, so the group alone decides the
  // outcome. An owner who is not root can give a file only a group he belongs to: `second`
  // qualifies, `other` does not.
  ASSERT_EQ(::chown((dir.Path() / "doors.txt").c_str(), user.uid, other), 0);
  ASSERT_EQ(::chown((dir.Path() / "doors.ans").c_str(), user.uid, second), 0);
  ASSERT_EQ(::chmod((dir.Path() / "doors.txt").c_str(), 0664), 0);
  ASSERT_EQ(::chmod((dir.Path() / "doors.ans").c_str(), 0640), 0);
  // The inode numbers from before the run tell the two ways of writing apart afterwards: writing
  // in place keeps the inode, and a renamed new file brings its own.
  struct stat plain_before {};
  struct stat ansi_before {};
  ASSERT_EQ(::stat((dir.Path() / "doors.txt").c_str(), &plain_before), 0);
  ASSERT_EQ(::stat((dir.Path() / "doors.ans").c_str(), &ansi_before), 0);

  const std::string program = nobody.Limits().program;
  auto result = testing::RunChild(dir.Path(), [&] {
    // The order matters. Changing groups needs root's rights, which setuid gives away, so it comes
    // last. setgroups replaces the whole list, which also drops any further groups that the test
    // process had.
    if (::setgroups(1, &second) != 0 || ::setgid(user.gid) != 0 || ::setuid(user.uid) != 0) {
      ::_exit(125);
    }
    testing::ExecProgram(program, {"activity.log"});
  });
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "brelvik: warning: plain bulletin \"doors.txt\" is written in place, so "
                        "a full disk or a kill can leave it cut short and callers can read it "
                        "half-written: its group is group " + std::to_string(other) +
                        ", which the user that runs the job may not give a file, so a new file "
                        "in its place would change its group; add that user to the group, or "
                        "give the bulletin a group of that user's\n");
  struct stat plain {};
  struct stat ansi {};
  ASSERT_EQ(::stat((dir.Path() / "doors.txt").c_str(), &plain), 0);
  ASSERT_EQ(::stat((dir.Path() / "doors.ans").c_str(), &ansi), 0);
  EXPECT_EQ(dir.Read("doors.txt"), fresh.plain);
  EXPECT_EQ(plain.st_ino, plain_before.st_ino) << "written in place";
  EXPECT_EQ(plain.st_uid, user.uid);
  EXPECT_EQ(plain.st_gid, other);
  EXPECT_EQ(plain.st_mode & 07777, 0664u);
  EXPECT_EQ(dir.Read("doors.ans"), fresh.ansi);
  // The new file is created while the old one still exists, so it cannot get the old one's inode
  // number by reuse, and a different number is sure proof of a replacement.
  EXPECT_NE(ansi.st_ino, ansi_before.st_ino) << "replaced whole";
  EXPECT_EQ(ansi.st_gid, second);
  EXPECT_EQ(ansi.st_mode & 07777, 0640u);
  EXPECT_EQ(Entries(dir.Path()), (std::set<std::string>{"activity.log", "brelvik1.cfg",
                                                        "brelvik2.cfg", "doors.ans", "doors.txt"}));
}

TEST(Replace, WhereTheOldBulletinCannotBeReplaced) {
  // As nobody: a read-only bulletin fails as it always did; a writable one in a directory
  // nobody may change, or another user's in a sticky directory, is written in place, the
  // first with a warning that says what that risks and how to mend it.
  if (::geteuid() != 0) {
    GTEST_SKIP() << "run as root to test this: only root can make bulletins that the user "
                    "nobody may not replace";
  }
  testing::PlaceForNobody nobody;
  if (!nobody.Ready()) GTEST_SKIP() << nobody.WhyNot();
  const Bulletins fresh = Expected(kLog);
  struct Row {
    const char* what;
    fs::perms file_mode;
    fs::perms dir_mode;
    // True gives the bulletin to nobody; otherwise it stays root's and nobody can write it only
    // through the 0666 mode. In the sticky directory this is what prevents a rename, since there
    // only the file's owner, the directory's owner or root may replace an entry.
    bool file_nobodys;
    // Also selects the checks below: 0 expects the warning and an unchanged inode, while 1 expects
    // the error and the old content. The row with 1 leaves its warning empty, as it is not looked
    // at.
    int status;
    const char* warning;
  } rows[] = {
      {"read-only bulletin", fs::perms(0444), fs::perms(0777), true, 1, ""},
      {"directory nobody may change", fs::perms(0666), fs::perms(0555), false, 0,
       "brelvik: warning: plain bulletin \"pub/doors.txt\" is written in place, so a full disk "
       "or a kill can leave it cut short and callers can read it half-written: no new file "
       "may be made in its directory DIR/pub (Permission denied), which replacing it whole "
       "needs; make that directory writable for the user that runs the job\n"},
      {"root's bulletin in a sticky directory", fs::perms(0666), fs::perms(01777), false, 0,
       "brelvik: warning: plain bulletin \"pub/doors.txt\" is written in place, so a full disk "
       "or a kill can leave it cut short and callers can read it half-written: it belongs to "
       "user 0 (root) and its directory DIR/pub is sticky, so only that user may replace it; "
       "let that user run the job, or give the bulletin to the user that runs it\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TempDir dir(nobody.Path());
    fs::permissions(dir.Path(), fs::perms::all);
    MakeBoard(dir, "Replace BBS\r\n\r\npub/doors.txt\r\ndoors.ans\r\n");
    fs::create_directory(dir.Path() / "pub");
    dir.Write("pub/doors.txt", kOldPlain);
    fs::permissions(dir.Path() / "pub/doors.txt", row.file_mode);
    // In the read-only row nobody owns the file and the directory is open to all, so a rename
    // would succeed. The run must fail all the same, because the owner has marked the bulletin as
    // not to be written.
    if (row.file_nobodys) {
      ASSERT_EQ(::chown((dir.Path() / "pub/doors.txt").c_str(), 65534, 65534), 0);
    }
    fs::permissions(dir.Path() / "pub", row.dir_mode);
    struct stat before {};
    ::stat((dir.Path() / "pub/doors.txt").c_str(), &before);
    auto result = RunProgram(dir.Path(), {"activity.log"}, nobody.Limits());
    EXPECT_EQ(result.status, row.status) << result.err;
    if (row.status == 0) {
      std::string warning = row.warning;
      if (auto at = warning.find("DIR"); at != std::string::npos) {
        warning.replace(at, 3, fs::canonical(dir.Path()).string());
      }
      EXPECT_EQ(result.err, warning);
      EXPECT_EQ(dir.Read("pub/doors.txt"), fresh.plain);
      struct stat after {};
      ::stat((dir.Path() / "pub/doors.txt").c_str(), &after);
      // The same inode means that the old file itself was filled with the new content, as the
      // warning says.
      EXPECT_EQ(after.st_ino, before.st_ino);
    } else {
      EXPECT_EQ(result.err,
                "brelvik: cannot create plain bulletin \"pub/doors.txt\": Permission denied\n");
      EXPECT_EQ(dir.Read("pub/doors.txt"), kOldPlain);
      // The plain bulletin fails first and ends the run, so the ANSI one is not begun.
      EXPECT_FALSE(dir.Exists("doors.ans"));
    }
    // Neither the refused attempt nor the fallback to writing in place may leave an unfinished
    // file in the bulletin's directory.
    EXPECT_EQ(Entries(dir.Path() / "pub"), std::set<std::string>{"doors.txt"});
  }
}

TEST(Replace, ABulletinThatIsAnInputFailsBeforeAnythingIsWritten) {
  struct Row {
    // The rows reach an input under its own name, in other case, through a symbolic link and
    // through a hard link. Comparing the names as text would miss most of these, so the check has
    // to recognise the file itself.
    const char* plain;
    const char* ansi;
    const char* message;
  } rows[] = {
      {"ACTIVITY.LOG", "doors.ans",
       "plain bulletin \"ACTIVITY.LOG\" is the activity log \"activity.log\": not written"},
      {"brelvik1.cfg", "doors.ans",
       "plain bulletin \"brelvik1.cfg\" is the site settings file \"brelvik1.cfg\" in DIR: not "
       "written"},
      {"BRELVIK2.CFG", "doors.ans",
       "plain bulletin \"BRELVIK2.CFG\" is the door list \"brelvik2.cfg\" in DIR: not written"},
      {"link.log", "doors.ans",
       "plain bulletin \"link.log\" is the activity log \"activity.log\": not written"},
      {"hard.log", "doors.ans",
       "plain bulletin \"hard.log\" is the activity log \"activity.log\": not written"},
      {"doors.txt", "activity.log",
       "ANSI bulletin \"activity.log\" is the activity log \"activity.log\": not written"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.message);
    TempDir dir;
    std::string settings =
        "Replace BBS\r\n\r\n" + std::string(row.plain) + "\r\n" + row.ansi + "\r\n";
    MakeBoard(dir, settings);
    fs::create_symlink("activity.log", dir.Path() / "link.log");
    // A hard link is an equal second name, with nothing about it that says "link". Only the device
    // and inode numbers show that it is the log.
    fs::create_hard_link(dir.Path() / "activity.log", dir.Path() / "hard.log");
    auto result = RunProgram(dir.Path(), {"activity.log"});
    EXPECT_EQ(result.status, 1);
    std::string message = row.message;
    // The messages name the board's directory in full, which is not known when the rows are built.
    // DIR holds its place and is replaced by the canonical path, since the program reports the
    // path with links resolved.
    if (std::size_t at = message.find("DIR"); at != std::string::npos) {
      message.replace(at, 3, fs::canonical(dir.Path()).string());
    }
    EXPECT_EQ(result.err, "brelvik: " + message + "\n");
    EXPECT_EQ(dir.Read("activity.log"), kLog);
    EXPECT_EQ(dir.Read("brelvik1.cfg"), settings);
    EXPECT_EQ(dir.Read("brelvik2.cfg"), kDoors);
    // Either bulletin: refused before the first is written.
    EXPECT_FALSE(dir.Exists("doors.txt"));
    EXPECT_FALSE(dir.Exists("doors.ans"));
  }
}

// Runs the sequence inside the test process with a fake console and files in memory, so the key
// waits can be counted, which a child process would not reveal.
TEST(Replace, OnlyCtrlCWaitsForAKey) {
  struct Row {
    int signal;
    int status;
    int keys;
  } rows[] = {{SIGINT, 130, 1}, {SIGTERM, 143, 0}, {SIGHUP, 129, 0}};
  for (const Row& row : rows) {
    testing::MemoryFileSystem files;
    files.AddFile("brelvik1.cfg", kSettings);
    files.AddFile("brelvik2.cfg", kDoors);
    files.AddFile("activity.log", kLog);
    testing::FakeConsole host(true, true);
    // The signal is noted before the run begins, so the sequence finds it already pending. The
    // note outlives the call, so ForgetInterrupt has to follow, or the next row would start out
    // interrupted.
    NoteInterrupt(row.signal);
    int status = RunSequence("activity.log", host, files);
    ForgetInterrupt();
    EXPECT_EQ(status, row.status) << row.signal;
    EXPECT_EQ(host.keys_waited, row.keys) << row.signal;
    EXPECT_NE(host.out.find("*Break*"), std::string::npos) << row.signal;
  }
}

// As root, a link is followed only when root or the owner of the directory holding it
// owns it; another user's link, at any level and behind a trusted one too, fails the run
// before anything is written.
// Run as root, the program uses only what root alone controls: a file or a level on the
// way that another user owns or may write is refused, naming it, before anything is
// written; an all-root board runs as before, and so does a user's run on that user's own
// board.
TEST(Replace, AsRootWhatAnotherUserControlsIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "the rule is for root's runs";
  const testing::OtherUser other = testing::Nobody();
  // lchown changes the link itself. chown would follow it and give away the target, which in some
  // rows is the root-only file "secret".
  auto own = [&other](const fs::path& at) {
    ASSERT_EQ(::lchown(at.c_str(), other.uid, other.gid), 0);
  };
  auto link = [&](const fs::path& at, const fs::path& to, bool theirs) {
    fs::create_symlink(to, at);
    if (theirs) own(at);
  };
  // The mode is set in a second step because the mode of a newly created directory is cut by the
  // umask, and a 0777 or 0775 directory would lose its write bits.
  auto dir_with = [](const fs::path& dir, fs::perms mode) {
    fs::create_directories(dir);
    fs::permissions(dir, mode);
  };
  const DiskFileSystem disk;
  // The names are taken from the program's own lookup, so the expected messages match on systems
  // that call this user or group something else.
  const std::string whose = disk.UserName(other.uid);
  const std::string group = disk.GroupName(other.gid);
  const std::string advice =
      "; run as root, brelvik uses only files and directories that root owns and no other user "
      "may write, so that no one else can steer it; run the job as the board's user instead "
      "(runuser -u bbs -- brelvik ..., that user's crontab, or User= in its systemd unit)\n";
  struct Row {
    const char* what;
    const char* plain;  // the plain bulletin's line in the settings
    const char* log;
    // Runs after the whole board is written, old bulletins and "secret" included, so a row changes
    // only the one thing it is about.
    std::function<void(const fs::path&)> prepare;
    std::string refused;  // after "brelvik: ", DIR for the board; "" when the run works
  } rows[] = {
      {"a settings file owned by another user", "doors.txt", "activity.log",
       [&](const fs::path& d) { own(d / "brelvik2.cfg"); },
       "cannot open door list \"brelvik2.cfg\" in DIR: the file \"DIR/brelvik2.cfg\" belongs to " +
           whose + " (mode 0644)"},
      {"a bulletin directory writable by its group", "pub/doors.txt", "activity.log",
       [&](const fs::path& d) {
         dir_with(d / "pub", fs::perms(0775));
         ASSERT_EQ(::chown((d / "pub").c_str(), 0, other.gid), 0);
       },
       "cannot create plain bulletin \"pub/doors.txt\": the directory \"DIR/pub\" may be written "
       "by " + group + " (mode 0775)"},
      {"another user's entry in a sticky directory on a bulletin's path", "pub/sub/doors.txt",
       "activity.log",
       [&](const fs::path& d) {
         // The shared directory is root's and sticky, and it passes; the refusal must name the
         // next level down, which belongs to the other user. So each level on the way is examined,
         // not just the last one.
         dir_with(d / "pub", fs::perms(01777));
         dir_with(d / "pub/sub", fs::perms(0755));
         own(d / "pub/sub");
       },
       "cannot create plain bulletin \"pub/sub/doors.txt\": the directory \"DIR/pub/sub\" belongs "
       "to " + whose + " (mode 0755)"},
      {"another user's bulletin in a sticky directory", "pub/doors.txt", "activity.log",
       [&](const fs::path& d) {
         dir_with(d / "pub", fs::perms(01777));
         own(d / "pub/doors.txt");
       },
       "cannot create plain bulletin \"pub/doors.txt\": the file \"DIR/pub/doors.txt\" belongs "
       "to " + whose + " (mode 0644)"},
      {"a link owned by the directory's owner", "pub/doors.txt", "activity.log",
       [&](const fs::path& d) {
         dir_with(d / "pub", fs::perms(0755));
         // The loop below has already written an old bulletin at this path, and a symbolic link
         // cannot be created over an existing name.
         fs::remove(d / "pub/doors.txt");
         link(d / "pub/doors.txt", "../secret", true);
         // Link and directory now have the same owner, which would satisfy the rule for links. The
         // directory comes first on the path and is refused for its owner, so the message names it
         // and not the link.
         own(d / "pub");
       },
       "cannot create plain bulletin \"pub/doors.txt\": the directory \"DIR/pub\" belongs to " +
           whose + " (mode 0755)"},
      {"another user's link in root's sticky directory", "pub/doors.txt", "activity.log",
       [&](const fs::path& d) {
         dir_with(d / "pub", fs::perms(01777));
         fs::remove(d / "pub/doors.txt");
         link(d / "pub/doors.txt", "../secret", true);
       },
       "cannot create plain bulletin \"pub/doors.txt\": the symbolic link \"DIR/pub/doors.txt\" "
       "belongs to " + whose + " and points to \"../secret\"; in a sticky directory that others "
       "may write, brelvik follows only links of the user that runs it or of the directory's "
       "owner"},
      {"another user's link as the log, to a root-only file", "doors.txt", "theirs.log",
       [&](const fs::path& d) { link(d / "theirs.log", "secret", true); },
       "cannot open activity log \"theirs.log\": the symbolic link \"DIR/theirs.log\" belongs to " +
           whose + " (mode 0777)"},
      {"a log in a directory another user may write", "doors.txt", "logs/activity.log",
       [&](const fs::path& d) {
         dir_with(d / "logs", fs::perms(0777));
         // The log has to exist in the shared directory, or the run would fail for a missing file
         // and not for the directory's mode.
         fs::copy_file(d / "activity.log", d / "logs/activity.log");
       },
       "cannot open activity log \"logs/activity.log\": the directory \"DIR/logs\" may be written "
       "by every user (mode 0777)"},
      {"the board's directory another user's", "doors.txt", "activity.log",
       [&](const fs::path& d) { own(d); },
       "cannot open site settings file \"brelvik1.cfg\" in DIR: the directory \"DIR\" belongs to " +
           whose + " (mode 0700)"},
      {"an all-root board, root's link in a sticky directory", "pub/doors.txt", "activity.log",
       [&](const fs::path& d) {
         dir_with(d / "pub", fs::perms(01777));
         fs::remove(d / "pub/doors.txt");
         // The target does not exist yet. Root's own link in root's directory must be followed,
         // and the bulletin then appears as made.txt in the board's directory, where the check
         // below looks for it.
         link(d / "pub/doors.txt", "../made.txt", false);
       },
       ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TempDir dir;
    MakeBoard(dir, "Replace BBS\r\n\r\n" + std::string(row.plain) + "\r\ndoors.ans\r\n");
    dir.Write("secret", "root's own\n");
    fs::permissions(dir.Path() / "secret", fs::perms(0600));
    fs::create_directories((dir.Path() / row.plain).parent_path());
    dir.Write(row.plain, kOldPlain);
    dir.Write("doors.ans", kOldAnsi);
    row.prepare(dir.Path());
    // Taken after prepare, so that the links and directories a row adds count as present and only
    // what the run itself creates would show up.
    std::set<std::string> before = Entries(dir.Path());
    auto result = RunProgram(dir.Path(), {row.log});
    std::string refused = row.refused;
    // A loop, because a message can hold DIR twice: once for the board's directory and once in the
    // path of the file at fault.
    for (std::size_t at; (at = refused.find("DIR")) != std::string::npos;) {
      refused.replace(at, 3, fs::canonical(dir.Path()).string());
    }
    EXPECT_EQ(dir.Read("secret"), "root's own\n");
    if (refused.empty()) {
      EXPECT_EQ(result.status, 0) << result.err;
      EXPECT_EQ(dir.Read("made.txt"), Expected(kLog).plain);
      continue;
    }
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "brelvik: " + refused + advice);
    EXPECT_EQ(Entries(dir.Path()), before);
    EXPECT_EQ(dir.Read("doors.ans"), kOldAnsi);
    // In the rows where the bulletin's name has become a link to "secret", reading it would return
    // that file's text, which was already checked above. Only a regular file can still hold the
    // old bulletin.
    if (!fs::is_symlink(dir.Path() / row.plain)) {
      EXPECT_EQ(dir.Read(row.plain), kOldPlain);
    }
  }
}

// A test user in group root for as long as it lives, removed on every way out.
class InRootsGroup {
 public:
  // Changes the group database of the machine the test runs on, through gpasswd. When the command
  // fails, for instance because it is not installed, Added() returns false and the destructor has
  // nothing to undo.
  explicit InRootsGroup(const std::string& user) : user_(user) {
    added_ = std::system(("gpasswd -a " + user_ + " root >/dev/null 2>&1").c_str()) == 0;
  }
  ~InRootsGroup() {
    if (added_) static_cast<void>(std::system(("gpasswd -d " + user_ + " root >/dev/null 2>&1").c_str()));
  }
  // A copy would take the user out of the group when it was destroyed, while the first object was
  // still meant to keep him in.
  InRootsGroup(const InRootsGroup&) = delete;
  InRootsGroup& operator=(const InRootsGroup&) = delete;
  bool Added() const { return added_; }

 private:
  std::string user_;
  bool added_ = false;
};

// What root reads is asked whole: ACLs, root's group with another user in it, FIFOs, a
// second name in a shared sticky directory, and a bulletin that opens the log. Each row
// is a board whose settings aim the plain bulletin at a root-only decoy; a refusal
// writes nothing and leaves the decoy as it was.
TEST(Replace, AsRootWhoElseMayWriteIsAskedWhole) {
  if (::geteuid() != 0) GTEST_SKIP() << "the rule is for root's runs";
  const testing::OtherUser other = testing::Nobody();
  const DiskFileSystem disk;
  const std::string whose = disk.UserName(other.uid);
  const std::string advice =
      "; run as root, brelvik uses only files and directories that root owns and no other user "
      "may write, so that no one else can steer it; run the job as the board's user instead "
      "(runuser -u bbs -- brelvik ..., that user's crontab, or User= in its systemd unit)\n";
  // The last argument shows in the file's mode: with an ACL the group bits of the mode display the
  // ACL's mask, so 0644 is reported as 0674 and 0755 as 0775. GTEST_SKIP leaves only this lambda,
  // which is why the loop asks IsSkipped after prepare.
  auto acl = [](const fs::path& at, std::uint32_t mode, AclEntry named) {
    if (!testing::SetAccessAcl(at, mode, {named}, 7)) GTEST_SKIP() << "no ACLs on this file system";
  };
  // mkfifo's mode is cut by the umask, so the FIFO is made private first and given its group and
  // its exact mode afterwards.
  auto fifo = [](const fs::path& at, mode_t mode, gid_t group) {
    fs::remove(at);
    ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0);
    ASSERT_EQ(::chown(at.c_str(), 0, group), 0);
    ASSERT_EQ(::chmod(at.c_str(), mode), 0);
  };
  // If the run read these settings and believed them, it would write its plain bulletin over
  // "secret". The unchanged decoy therefore shows that the refusal came before the settings were
  // used.
  const std::string to_decoy = "Replace BBS\r\n\r\nsecret\r\ndoors.ans\r\n";
  struct Row {
    const char* what;
    std::string settings;
    const char* log;
    std::function<void(const fs::path&)> prepare;
    std::string refused;  // after "brelvik: ", DIR for the board; "" when the run works
    // When set, the test opens activity.log and hands it to the child as standard input, so that
    // /dev/stdin and the log's name lead to the same file.
    bool stdin_log = false;  // standard input is the log file
  } rows[] = {
      {"an ACL lets another user write the settings", to_decoy, "activity.log",
       [&](const fs::path& d) { acl(d / "brelvik1.cfg", 0644, {AclTag::kUser, 6, other.uid}); },
       "cannot open site settings file \"brelvik1.cfg\" in DIR: the file \"DIR/brelvik1.cfg\" may "
       "be written by " + whose + " through its ACL (mode 0674)" + advice},
      {"an ACL lets another user write the log", kSettings, "activity.log",
       [&](const fs::path& d) { acl(d / "activity.log", 0644, {AclTag::kUser, 6, other.uid}); },
       "cannot open activity log \"activity.log\": the file \"DIR/activity.log\" may be written "
       "by " + whose + " through its ACL (mode 0674)" + advice},
      {"an ACL lets another user write a bulletin's directory",
       "Replace BBS\r\n\r\npub/doors.txt\r\ndoors.ans\r\n", "activity.log",
       [&](const fs::path& d) {
         fs::create_directory(d / "pub");
         acl(d / "pub", 0755, {AclTag::kUser, 7, other.uid});
       },
       "cannot create plain bulletin \"pub/doors.txt\": the directory \"DIR/pub\" "
       "may be written by " + whose + " through its ACL (mode 0775)" + advice},
      {"a 0666 FIFO as the settings", to_decoy, "activity.log",
       [&](const fs::path& d) { fifo(d / "brelvik1.cfg", 0666, 0); },
       "cannot open site settings file \"brelvik1.cfg\" in DIR: the FIFO or device "
       "\"DIR/brelvik1.cfg\" may be written by every user (mode 0666)" + advice},
      {"a FIFO log another group may write", kSettings, "activity.log",
       [&](const fs::path& d) { fifo(d / "activity.log", 0660, other.gid); },
       "cannot open activity log \"activity.log\": the FIFO or device \"DIR/activity.log\" may be "
       "written by " + disk.GroupName(other.gid) + " (mode 0660)" + advice},
      {"a second name for a root-only file in a sticky board directory", kSettings, "activity.log",
       [&](const fs::path& d) {
         fs::permissions(d, fs::perms(01777));
         fs::remove(d / "brelvik2.cfg");
         // The link gives "secret" a second name in the place of the door list. Owner and mode
         // belong to the file and not to the name, so the message shows root's 0600, and only the
         // count of 2 names reveals the link.
         fs::create_hard_link(d / "secret", d / "brelvik2.cfg");
       },
       "cannot open door list \"brelvik2.cfg\" in DIR: the file \"DIR/brelvik2.cfg\" has 2 names "
       "in a sticky directory that others may write, and another name for a root file there may "
       "be someone else's (mode 0600)" + advice},
      {"a kernel link bulletin that is the log", "Replace BBS\r\n\r\n/dev/stdin\r\ndoors.ans\r\n",
       "activity.log", [](const fs::path&) {},
       "plain bulletin \"/dev/stdin\" is the activity log \"activity.log\": not written\n",
       true},
      {"an ANSI bulletin that is the log", "Replace BBS\r\n\r\ndoors.txt\r\nactivity.log\r\n",
       "activity.log", [](const fs::path&) {},
       "ANSI bulletin \"activity.log\" is the activity log \"activity.log\": not written\n"},
      {"an all-root board with ACLs granting only root", kSettings, "activity.log",
       [&](const fs::path& d) {
         // Entries for user 0 and group 0 give nobody but root access. The run must look at whom
         // an ACL names, and not refuse a file merely for having one.
         acl(d / "brelvik1.cfg", 0644, {AclTag::kUser, 6, 0});
         acl(d / "activity.log", 0644, {AclTag::kGroup, 6, 0});
       },
       ""},
      {"the null device as a bulletin", "Replace BBS\r\n\r\n/dev/null\r\ndoors.ans\r\n",
       "activity.log", [](const fs::path&) {}, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TempDir dir;
    MakeBoard(dir, row.settings);
    dir.Write("secret", "root's own\n");
    fs::permissions(dir.Path() / "secret", fs::perms(0600));
    dir.Write("doors.txt", kOldPlain);
    dir.Write("doors.ans", kOldAnsi);
    // The state before the run: the content check alone would not notice a decoy that was replaced
    // by a file with equal text or given another mode.
    struct stat decoy {};
    ASSERT_EQ(::stat((dir.Path() / "secret").c_str(), &decoy), 0);
    row.prepare(dir.Path());
    if (::testing::Test::IsSkipped()) return;
    std::set<std::string> before = Entries(dir.Path());
    testing::ChildLimits limits;
    int input = -1;
    if (row.stdin_log) limits.input = input = ::open((dir.Path() / "activity.log").c_str(), O_RDONLY);
    auto result = RunProgram(dir.Path(), {row.log}, limits);
    if (input >= 0) ::close(input);
    std::string refused = row.refused;
    for (std::size_t at; (at = refused.find("DIR")) != std::string::npos;) {
      refused.replace(at, 3, fs::canonical(dir.Path()).string());
    }
    struct stat after {};
    ASSERT_EQ(::stat((dir.Path() / "secret").c_str(), &after), 0);
    EXPECT_EQ(dir.Read("secret"), "root's own\n");
    EXPECT_EQ(after.st_ino, decoy.st_ino);
    EXPECT_EQ(after.st_uid, 0u);
    EXPECT_EQ(after.st_mode, decoy.st_mode);
    if (refused.empty()) {
      EXPECT_EQ(result.status, 0) << result.err;
      // The rows that succeed are compared by their ANSI bulletin, because in one of them the
      // plain bulletin goes to /dev/null and leaves nothing to read.
      EXPECT_EQ(dir.Read("doors.ans"), Expected(kLog).ansi);
      continue;
    }
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "brelvik: " + refused);
    // The refusal has to come before the banner, so standard output is empty as well.
    EXPECT_EQ(result.out, "") << "nothing shown";
    EXPECT_EQ(Entries(dir.Path()), before);
    EXPECT_EQ(dir.Read("doors.txt"), kOldPlain);
    EXPECT_EQ(dir.Read("doors.ans"), kOldAnsi);
  }
  {
    SCOPED_TRACE("the log on /dev/stdin from a pipe");
    TempDir dir;
    MakeBoard(dir);
    int pipe_ends[2];
    ASSERT_EQ(::pipe(pipe_ends), 0);
    // The log is short enough to fit in the pipe, so it can be written before there is a reader.
    // Closing the write end afterwards gives the program its end of file; left open, the run would
    // wait for more.
    ASSERT_EQ(::write(pipe_ends[1], kLog.data(), kLog.size()), static_cast<ssize_t>(kLog.size()));
    ::close(pipe_ends[1]);
    testing::ChildLimits limits;
    limits.input = pipe_ends[0];
    auto result = RunProgram(dir.Path(), {"/dev/stdin"}, limits);
    ::close(pipe_ends[0]);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(dir.Read("doors.txt"), Expected(kLog).plain);
  }
  {
    SCOPED_TRACE("a 0664 root:root settings file while another user is in root's group");
    TempDir dir;
    MakeBoard(dir, to_decoy);
    dir.Write("secret", "root's own\n");
    // The owner and group are root's and only the group may write, so it is the group's membership
    // that decides. With root as the sole member this mode would harm nothing; the next lines add
    // another user.
    fs::permissions(dir.Path() / "brelvik1.cfg", fs::perms(0664));
    const passwd* entry = ::getpwuid(other.uid);
    ASSERT_NE(entry, nullptr);
    // Stays in scope until the checks are done, so the membership lasts for the whole run, and is
    // undone at the end of this block even when an assertion leaves it early.
    InRootsGroup member(entry->pw_name);
    ASSERT_TRUE(member.Added());
    auto result = RunProgram(dir.Path(), {"activity.log"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "brelvik: cannot open site settings file \"brelvik1.cfg\" in " +
                              fs::canonical(dir.Path()).string() + ": the file \"" +
                              fs::canonical(dir.Path()).string() +
                              "/brelvik1.cfg\" may be written by " + disk.GroupName(0) +
                              ", which holds users other than root (mode 0664)" + advice);
    EXPECT_EQ(dir.Read("secret"), "root's own\n");
  }
}

// Any user's run keeps the kernel's sticky-directory rules itself, whatever the sysctls:
// in a directory all may write (as /tmp), a third user's link is not followed and a
// third user's FIFO is not written; the run's own links and the directory owner's are.
TEST(Replace, InASharedStickyDirectoryOnlyTheRunsOwnLinksAreFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "run as root to test this: it makes files for three users";
  testing::PlaceForNobody nobody;
  if (!nobody.Ready()) GTEST_SKIP() << nobody.WhyNot();
  const testing::OtherUser runner = testing::Nobody();
  // The refusals expect "user 4242", so this number must have no name on the machine that runs the
  // test.
  constexpr uid_t kThird = 4242;
  const std::string link_rule =
      "; in a sticky directory that others may write, brelvik follows only links of the user "
      "that runs it or of the directory's owner\n";
  struct Row {
    const char* what;
    const char* plain;
    const char* log;
    std::string refused;  // after "brelvik: "; "" when the run works
  } rows[] = {
      {"a third user's link as a bulletin", "theirs.lnk", "activity.log",
       "cannot create plain bulletin \"theirs.lnk\": the symbolic link \"DIR/theirs.lnk\" belongs "
       "to user 4242 and points to \"private\"" + link_rule},
      {"a third user's link as the log", "doors.txt", "theirs.lnk",
       "cannot open activity log \"theirs.lnk\": the symbolic link \"DIR/theirs.lnk\" belongs to "
       "user 4242 and points to \"private\"" + link_rule},
      {"a third user's FIFO as a bulletin", "theirs.ffo", "activity.log",
       "cannot create plain bulletin \"theirs.ffo\": the FIFO or device \"DIR/theirs.ffo\" belongs "
       "to user 4242; in a sticky directory that others may write, brelvik writes no bulletin "
       "into another user's FIFO\n"},
      {"the run's own link", "mine.lnk", "activity.log", ""},
      {"the directory owner's link", "roots.lnk", "activity.log", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TempDir dir(nobody.Path());
    // The directory is root's, which brings three users into play: root as its owner, nobody as
    // the one who runs the program, and the third user as the stranger whose entries must not be
    // used.
    fs::permissions(dir.Path(), fs::perms(01777));
    MakeBoard(dir, "Replace BBS\r\n\r\n" + std::string(row.plain) + "\r\ndoors.ans\r\n");
    dir.Write("private", "nobody's own\n");
    // The file belongs to the user who runs the program, so ordinary permissions would not stop a
    // write through the stranger's link. Only the rule for sticky directories keeps it unchanged.
    ASSERT_EQ(::chown((dir.Path() / "private").c_str(), runner.uid, runner.gid), 0);
    fs::permissions(dir.Path() / "private", fs::perms(0600));
    fs::create_symlink("private", dir.Path() / "theirs.lnk");
    ASSERT_EQ(::lchown((dir.Path() / "theirs.lnk").c_str(), kThird, kThird), 0);
    fs::create_symlink("made.txt", dir.Path() / "mine.lnk");
    ASSERT_EQ(::lchown((dir.Path() / "mine.lnk").c_str(), runner.uid, runner.gid), 0);
    // Left with root as its owner, which here makes it the directory owner's link. It and mine.lnk
    // point to a file that does not exist yet, so a run that follows them has to create it.
    fs::create_symlink("made.txt", dir.Path() / "roots.lnk");
    ASSERT_EQ(::mkfifo((dir.Path() / "theirs.ffo").c_str(), 0666), 0);
    ASSERT_EQ(::chown((dir.Path() / "theirs.ffo").c_str(), kThird, kThird), 0);
    // The umask may have taken write bits away from mkfifo's mode. They are put back so that
    // nobody could open the FIFO for writing, and the refusal can come only from its owner.
    ASSERT_EQ(::chmod((dir.Path() / "theirs.ffo").c_str(), 0666), 0);
    auto result = RunProgram(dir.Path(), {row.log}, nobody.Limits());
    EXPECT_EQ(dir.Read("private"), "nobody's own\n");
    if (row.refused.empty()) {
      EXPECT_EQ(result.status, 0) << result.err;
      EXPECT_EQ(dir.Read("made.txt"), Expected(kLog).plain);
      EXPECT_TRUE(fs::is_symlink(dir.Path() / row.plain));
      continue;
    }
    std::string refused = row.refused;
    // Each refusal here names the directory exactly once, so a single replacement is enough.
    refused.replace(refused.find("DIR"), 3, fs::canonical(dir.Path()).string());
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "brelvik: " + refused);
    EXPECT_FALSE(dir.Exists("doors.ans"));
  }
}

// A bulletin bind-mounted on its own, from the same file system, cannot be replaced by a
// rename: it is written in place with the warning, into the mounted file. The mount is
// made in a namespace of the run's own, so nothing outside the test sees it.
TEST(Replace, ABulletinMountedOnItsOwnIsWrittenInPlace) {
  if (::geteuid() != 0) GTEST_SKIP() << "run as root to test this: it mounts a file";
  // The macro expands to the words of an emulator's command, or to nothing. An empty list means
  // that the program runs directly on this machine, which the shell command below needs.
  if (!std::vector<std::string>{BRELVIK_EMULATOR}.empty()) {
    GTEST_SKIP() << "the program runs inside a shell of the host";
  }
  TempDir dir;
  MakeBoard(dir);
  dir.Write("doors.txt", kOldPlain);
  dir.Write("mounted.txt", "mounted\r\n");
  // The bulletin's name leads to mounted.txt while the mount lasts. exec lets the program take the
  // shell's place, so its exit status reaches the test, and && keeps it from running at all when
  // the mount failed.
  const std::string script = "mount --bind mounted.txt doors.txt && exec " +
                             std::string(BRELVIK_EXE) + " activity.log";
  std::vector<std::string> words = {"unshare", "-m", "--propagation", "private", "sh", "-c", script};
  // execvp takes an array of writable char pointers ended by a null pointer. They point into
  // `words`, which must not change or go away before the call. Building the array before the fork
  // leaves the child nothing to do but start the command.
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  auto result = testing::RunChild(dir.Path(), [&] {
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  });
  // Tells a machine that does not allow the namespace or the mount from a failure of the program:
  // the program's own messages start with its name, so an error without it came from unshare, the
  // shell or mount.
  if (result.status != 0 && result.err.find("brelvik") == std::string::npos) {
    GTEST_SKIP() << "no private mount namespace here: " << result.err;
  }
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "brelvik: warning: plain bulletin \"doors.txt\" is written in place, so a "
                        "full disk or a kill can leave it cut short and callers can read it "
                        "half-written: it is mounted on its own in its directory " +
                            fs::canonical(dir.Path()).string() +
                            ", so no new file can take its place; mount the directory rather "
                            "than the file\n");
  // A write through the mounted name goes into the mounted file, so the new bulletin is found here
  // once the namespace is gone.
  EXPECT_EQ(dir.Read("mounted.txt"), Expected(kLog).plain);
  EXPECT_EQ(dir.Read("doors.txt"), kOldPlain);  // the mount went with the namespace
  EXPECT_EQ(Entries(dir.Path()), std::set<std::string>({"activity.log", "brelvik1.cfg", "brelvik2.cfg",
                                                        "doors.ans", "doors.txt", "mounted.txt"}));
}

// The same board, the user's own: a user's run is that user's affair.
TEST(Replace, AUsersRunOnTheirOwnBoardIsNotRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "run as root to test this: it makes a board for nobody";
  testing::PlaceForNobody nobody;
  if (!nobody.Ready()) GTEST_SKIP() << nobody.WhyNot();
  TempDir dir(nobody.Path());
  MakeBoard(dir, "Replace BBS\r\n\r\npub/doors.txt\r\ndoors.ans\r\n");
  fs::create_directory(dir.Path() / "pub");
  // A directory that every user may write would be refused in a run as root. Here the program runs
  // as nobody, and the same board must give status 0 and a complete bulletin.
  fs::permissions(dir.Path() / "pub", fs::perms(0777));
  fs::permissions(dir.Path(), fs::perms(0777));
  auto result = RunProgram(dir.Path(), {"activity.log"}, nobody.Limits());
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(dir.Read("pub/doors.txt"), Expected(kLog).plain);
}

// A run removes what killed runs left beside its bulletins, but not the file of a run
// still going (it holds a lock on it), nor any other file.
TEST(Replace, TheNextRunRemovesWhatKilledRunsLeft) {
  {
    SCOPED_TRACE("a run killed with SIGKILL, then a whole one");
    TempDir dir;
    MakeBoard(dir);
    dir.Write("doors.txt", kOldPlain);
    dir.Write("doors.ans", kOldAnsi);
    PipedChild child;
    child.Start(dir.Path());
    EXPECT_EQ(child.ReadLine(), std::string(kBanner) + "\n");
    bool waiting = testing::WaitUntil(
        [&] { return Entries(dir.Path()).size() > kBoardFiles.size() && testing::IsAsleep(child.pid); },
        Deadline());
    if (!waiting) testing::KillAndReap(child.pid);
    ASSERT_TRUE(waiting) << "the program did not wait beside a new bulletin";
    ::kill(child.pid, SIGKILL);
    child.ReadToEnd();
    EXPECT_EQ(child.Wait(), 128 + SIGKILL);
    // Makes sure that the killed run did leave a file behind; without one, the check after the
    // next run would pass without showing any removal.
    ASSERT_GT(Entries(dir.Path()).size(), kBoardFiles.size());
    auto result = RunProgram(dir.Path(), {"activity.log"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(Entries(dir.Path()), kBoardFiles);
  }
  {
    SCOPED_TRACE("leftovers, a file held by a running run, and names that only look alike");
    TempDir dir;
    MakeBoard(dir);
    // The form to be removed: a dot, the bulletin's name, ".brelvik-" and exactly sixteen
    // lower-case hexadecimal digits. One leftover is given for each bulletin of the board.
    const std::set<std::string> leftovers = {".doors.txt.brelvik-0123456789abcdef",
                                             ".doors.ans.brelvik-00ff00ff00ff00ff"};
    // Apart from the first, which is saved by its lock, each name breaks the form in one respect:
    // seventeen digits, capitals, another bulletin, no dot, or a suffix that is too short or not
    // hexadecimal. Loosening the pattern would delete files that people made themselves.
    const std::set<std::string> kept = {
        ".doors.txt.brelvik-1111111111111111",   // held
        ".doors.txt.brelvik-0123456789abcdef0",  // a longer suffix
        ".doors.txt.brelvik-0123456789ABCDEF",   // capitals
        ".other.txt.brelvik-0123456789abcdef",   // another bulletin's
        "doors.txt.brelvik-0123456789abcdef",    // no leading dot
        ".doors.txt.brelvik-backup",             // a sysop's copies
        ".doors.txt.brelvik-before",
        ".doors.txt.brelvik-200312",
        ".doors.txt.brelvik-abc123",             // the form older runs made
    };
    for (const std::string& name : leftovers) dir.Write(name, "cut short");
    for (const std::string& name : kept) dir.Write(name, "kept");
    std::set<std::string> expected = kBoardFiles;
    expected.insert(kept.begin(), kept.end());
    // Only root can give a file to another user, so this case is left out of other users' runs.
    if (::geteuid() == 0) {
      // Another user's file of the form is that user's, whoever runs the job.
      const std::string theirs = ".doors.txt.brelvik-2222222222222222";
      dir.Write(theirs, "theirs");
      const testing::OtherUser other = testing::Nobody();
      ASSERT_EQ(::chown((dir.Path() / theirs).c_str(), other.uid, other.gid), 0);
      expected.insert(theirs);
    }
    int held = ::open((dir.Path() / ".doors.txt.brelvik-1111111111111111").c_str(), O_RDWR);
    ASSERT_GE(held, 0);
    // The test plays the running run. The lock lasts as long as this descriptor, so it may be
    // closed only after the program has ended; otherwise the file would look abandoned and be
    // removed.
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    auto result = RunProgram(dir.Path(), {"activity.log"});
    ::close(held);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(Entries(dir.Path()), expected);
  }
}

// The last steps of a bulletin: a stop while it goes to disk keeps the old one; once it
// is in place, a directory that cannot be synced for a fault of the disk fails the run,
// and one whose file system cannot sync directories does not.
TEST(Replace, TheStepsAroundTheRename) {
  if (!std::vector<std::string>{BRELVIK_EMULATOR}.empty()) {
    GTEST_SKIP() << "the faults are preloaded, which an emulator's own loader would take";
  }
  const Bulletins fresh = Expected(kLog);
  struct Row {
    const char* what;
    std::string fault;
    int status;
    const char* err;
    // With EIO the rename has already happened, so the plain bulletin is new although the run
    // fails, and the ANSI one is not begun. A stop during the sync comes before the rename and
    // keeps the old file: SIGTERM in the plain bulletin leaves both old, in the ANSI one only that
    // one.
    bool plain_new;
    bool ansi_new;
  } rows[] = {
      {"the directory sync fails with EIO", "BRELVIK_FAULT_DIRECTORY_SYNC=" + std::to_string(EIO), 1,
       "brelvik: cannot sync the directory of plain bulletin \"doors.txt\" (the new bulletin is "
       "in place but may not survive a crash): Input/output error\n",
       true, false},
      {"the file system cannot sync a directory", "BRELVIK_FAULT_DIRECTORY_SYNC=" + std::to_string(EINVAL),
       0, "", true, true},
      {"SIGTERM while the plain bulletin goes to disk", "BRELVIK_FAULT_STOP_IN_SYNC=/.doors.txt.", 143,
       "", false, false},
      {"SIGTERM while the ANSI bulletin goes to disk", "BRELVIK_FAULT_STOP_IN_SYNC=/.doors.ans.", 143,
       "", true, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TempDir dir;
    MakeBoard(dir);
    dir.Write("doors.txt", kOldPlain);
    dir.Write("doors.ans", kOldAnsi);
    testing::ChildLimits limits;
    // The preloaded library reads the fault from the second variable. The sanitizer option is for
    // instrumented builds, whose runtime otherwise refuses to start when another library is loaded
    // ahead of it.
    limits.environment = {"LD_PRELOAD=" BRELVIK_SYNC_FAULT, row.fault,
                          "ASAN_OPTIONS=verify_asan_link_order=0"};
    auto result = RunProgram(dir.Path(), {"activity.log"}, limits);
    EXPECT_EQ(result.status, row.status);
    EXPECT_EQ(result.err, row.err);
    EXPECT_EQ(dir.Read("doors.txt"), row.plain_new ? fresh.plain : kOldPlain);
    EXPECT_EQ(dir.Read("doors.ans"), row.ansi_new ? fresh.ansi : kOldAnsi);
    EXPECT_EQ(Entries(dir.Path()), kBoardFiles);
  }
}

// A stop that comes after the last check and before the open of a FIFO that no one has
// opened from the other end: the open does not wait for the other end, so the run ends at
// once with 128 + the signal, for the log and for a bulletin.
TEST(Replace, AStopJustBeforeAFifoOpenEndsTheRun) {
  if (!std::vector<std::string>{BRELVIK_EMULATOR}.empty()) {
    GTEST_SKIP() << "the fault is preloaded, which an emulator's own loader would take";
  }
  struct Row {
    const char* what;
    // Names the file that becomes the FIFO, and is also handed to the preloaded library as the
    // open before which it sends the signal. In the second row it is the plain bulletin's path as
    // well.
    const char* fifo;
    const char* plain;
  } rows[] = {
      {"the log a FIFO without a writer", "activity.log", "doors.txt"},
      {"a bulletin a FIFO without a reader", "doors.ffo", "doors.ffo"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TempDir dir;
    MakeBoard(dir, "Replace BBS\r\n\r\n" + std::string(row.plain) + "\r\ndoors.ans\r\n");
    // In the log's row this clears the way for mkfifo. In the other there is no such file yet, and
    // fs::remove then just returns false.
    fs::remove(dir.Path() / row.fifo);
    ASSERT_EQ(::mkfifo((dir.Path() / row.fifo).c_str(), 0600), 0);
    testing::ChildLimits limits;
    limits.environment = {"LD_PRELOAD=" BRELVIK_SYNC_FAULT,
                          std::string("BRELVIK_FAULT_STOP_BEFORE_OPEN=") + row.fifo,
                          "ASAN_OPTIONS=verify_asan_link_order=0"};
    const auto started = std::chrono::steady_clock::now();
    auto result = RunProgram(dir.Path(), {"activity.log"}, limits);
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(result.status, 128 + SIGTERM) << result.err;
    // No one opens the other end at any time, so an open that waited for it would not return by
    // itself. The limit covers the program's start too, so it is a bound on the whole run.
    EXPECT_LT(took, std::chrono::seconds(1));
    EXPECT_FALSE(dir.Exists("doors.ans"));
  }
}

// A bulletin's directory moved away while the bulletin is written: the new bulletin
// takes its place in the directory that was opened, wherever it is now, and nothing is
// left behind in it.
TEST(Replace, ABulletinDirectoryMovedMidRunKeepsNothingBehind) {
  if (!std::vector<std::string>{BRELVIK_EMULATOR}.empty()) {
    GTEST_SKIP() << "the fault is preloaded, which an emulator's own loader would take";
  }
  TempDir dir;
  MakeBoard(dir, "Replace BBS\r\n\r\npub/doors.txt\r\ndoors.ans\r\n");
  fs::create_directory(dir.Path() / "pub");
  dir.Write("pub/doors.txt", kOldPlain);
  testing::ChildLimits limits;
  // The value is the directory's path and its new path, joined by a colon. The move happens while
  // the new bulletin is being synced, between its creation and the rename that puts it in place.
  limits.environment = {"LD_PRELOAD=" BRELVIK_SYNC_FAULT,
                        "BRELVIK_FAULT_MOVE_IN_SYNC=" + (dir.Path() / "pub").string() + ":" +
                            (dir.Path() / "moved").string(),
                        "ASAN_OPTIONS=verify_asan_link_order=0"};
  auto result = RunProgram(dir.Path(), {"activity.log"}, limits);
  EXPECT_EQ(result.status, 0) << result.err;
  // The old path must not come back: a run that looked the directory up by name again would fail
  // here or create it anew.
  EXPECT_FALSE(fs::exists(dir.Path() / "pub"));
  EXPECT_EQ(Entries(dir.Path() / "moved"), std::set<std::string>{"doors.txt"});
  EXPECT_EQ(dir.Read("moved/doors.txt"), Expected(kLog).plain);
}

}  // namespace
}  // namespace brelvik
