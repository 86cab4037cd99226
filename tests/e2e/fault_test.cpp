// Faults from outside: full disks, files the program may not use, slow devices, Ctrl-C.
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>

#include <chrono>
#include <cstring>
#include <memory>
#include <set>

#include "support/bulletin_sizes.h"
#include "support/other_user.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/terminal.h"
#include "support/wait.h"

namespace brelvik {
namespace {

namespace fs = std::filesystem;
using testing::Deadline;
using testing::ProgramOnTerminal;
using testing::RunProgram;
using testing::TempDir;

std::set<std::string> Entries(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

std::string Settings(const std::string& plain, const std::string& ansi,
                     const std::string& name = "Fault BBS") {
  return name + "\r\n\r\n" + plain + "\r\n" + ansi + "\r\n";
}

std::string EightyDoors() {
  std::string list;
  for (int k = 1; k <= 80; ++k) list += "Door " + std::to_string(k) + "\r\n";
  return list;
}

const std::string kLog = "x\r\nConnected at 2400 bps on 09-28-92\r\nDOOR #: 1 executed\r\n";
const std::size_t kPlainSize = testing::PlainBulletinSize(9, 40);  // "Fault BBS", 80 doors

// Bytes waiting in a pipe, from either end.
int BytesIn(int pipe) {
  int bytes = -1;
  ::ioctl(pipe, FIONREAD, &bytes);
  return bytes;
}

void MakeBoard(const TempDir& dir, const std::string& settings) {
  dir.Write("brelvik1.cfg", settings);
  dir.Write("brelvik2.cfg", EightyDoors());
  dir.Write("activity.log", kLog);
}

TEST(Faults, DiskFullInTheMiddleOfABulletin) {
  struct Row {
    const char* what;
    long long limit;
    std::size_t plain_size;  // what the plain bulletin holds afterwards
    std::size_t ansi_size;   // 8: the old content, untouched
  } rows[] = {
      {"plain bulletin stopped at 1000 bytes", 1000, 9, 8},  // the old one
      {"ANSI bulletin stopped at 4000 bytes", 4000, kPlainSize, 8},
  };
  for (const Row& row : rows) {
    TempDir dir;
    MakeBoard(dir, Settings("plain.txt", "ansi.ans"));
    dir.Write("plain.txt", "old plain");
    dir.Write("ansi.ans", "old ansi");
    testing::ChildLimits limits;
    limits.file_size_limit = row.limit;
    auto result = RunProgram(dir.Path(), {"activity.log"}, limits);
    EXPECT_EQ(result.status, 1) << row.what;
    EXPECT_NE(result.err.find("File too large"), std::string::npos) << row.what << result.err;
    EXPECT_EQ(fs::file_size(dir.Path() / "plain.txt"), row.plain_size) << row.what;
    EXPECT_EQ(fs::file_size(dir.Path() / "ansi.ans"), row.ansi_size) << row.what;
  }
}

TEST(Faults, FilesThatCannotBeUsed) {
  struct Row {
    const char* what;
    std::string settings;
    const char* prepare;  // "plain-dir", "plain-readonly", "ansi-dir", "ansi-readonly",
                          // "settings-dir", "log-unreadable"
    const char* message;
  } rows[] = {
      {"plain bulletin is a directory", Settings("out", "ansi.ans"), "plain-dir",
       "cannot create plain bulletin \"out\": Is a directory"},
      {"plain bulletin is read-only", Settings("plain.txt", "ansi.ans"), "plain-readonly",
       "cannot create plain bulletin \"plain.txt\": Permission denied"},
      // Each fails before the plain bulletin is written.
      {"ANSI bulletin in a missing directory", Settings("plain.txt", "gone\\ansi.ans"), "",
       "cannot create ANSI bulletin \"gone\\ansi.ans\": there is no directory \"gone\" in DIR"},
      {"ANSI bulletin is a directory", Settings("plain.txt", "out"), "ansi-dir",
       "cannot create ANSI bulletin \"out\": Is a directory"},
      {"ANSI bulletin is read-only", Settings("plain.txt", "ansi.ans"), "ansi-readonly",
       "cannot create ANSI bulletin \"ansi.ans\": Permission denied"},
      {"site settings file is a directory", "", "settings-dir",
       "cannot open site settings file \"brelvik1.cfg\" in DIR: Is a directory"},
      {"log cannot be read", Settings("plain.txt", "ansi.ans"), "log-unreadable",
       "cannot open activity log \"activity.log\": Permission denied"},
  };
  // Root may open anything: as root the program runs as nobody, from where nobody can reach.
  std::unique_ptr<testing::PlaceForNobody> nobody;
  testing::ChildLimits limits;
  if (::geteuid() == 0) {
    nobody = std::make_unique<testing::PlaceForNobody>();
    if (!nobody->Ready()) GTEST_SKIP() << nobody->WhyNot();
    limits = nobody->Limits();
  }
  for (const Row& row : rows) {
    TempDir dir(nobody ? nobody->Path() : fs::temp_directory_path());
    fs::permissions(dir.Path(), fs::perms::all);  // nobody may work here too
    MakeBoard(dir, row.settings);
    dir.Write("plain.txt", "old plain");
    fs::permissions(dir.Path() / "plain.txt", fs::perms::all);  // nobody's to replace
    std::string prepare = row.prepare;
    if (prepare == "plain-dir" || prepare == "ansi-dir") fs::create_directory(dir.Path() / "out");
    const auto read_only = fs::perms::owner_read | fs::perms::others_read;
    if (prepare == "plain-readonly") fs::permissions(dir.Path() / "plain.txt", read_only);
    if (prepare == "ansi-readonly") {
      dir.Write("ansi.ans", "old ansi");
      fs::permissions(dir.Path() / "ansi.ans", read_only);
    }
    if (prepare == "settings-dir") {
      fs::remove(dir.Path() / "brelvik1.cfg");
      fs::create_directory(dir.Path() / "brelvik1.cfg");
    }
    if (prepare == "log-unreadable") fs::permissions(dir.Path() / "activity.log", fs::perms::none);
    auto result = RunProgram(dir.Path(), {"activity.log"}, limits);
    EXPECT_EQ(result.status, 1) << row.what;
    std::string message = row.message;
    if (auto at = message.find("DIR"); at != std::string::npos) {
      message.replace(at, 3, fs::canonical(dir.Path()).string());
    }
    EXPECT_EQ(result.err, "brelvik: " + message + "\n") << row.what;
    EXPECT_EQ(dir.Read("plain.txt"), "old plain") << row.what;
  }
}

TEST(Faults, CtrlCWhileASlowLogIsRead) {
  for (bool input_terminal : {true, false}) {
    SCOPED_TRACE(input_terminal ? "input from the terminal" : "input from /dev/null");
    TempDir dir;
    MakeBoard(dir, Settings("plain.txt", "ansi.ans"));
    const fs::path log = dir.Path() / "activity.log";
    fs::remove(log);
    ASSERT_EQ(::mkfifo(log.c_str(), 0600), 0);
    ProgramOnTerminal child(dir.Path(), {"activity.log"}, input_terminal);
    int feed = testing::OpenFifoForWriting(log, Deadline());
    ASSERT_GE(feed, 0) << "the program never opened the log\n" << child.Shown();
    std::string first = "x\r\nConnected at 2400 bps on 09-28-92\r\n";
    ASSERT_EQ(::write(feed, first.data(), first.size()), static_cast<ssize_t>(first.size()));
    ASSERT_TRUE(child.WaitFor("Please Wait")) << child.Shown();
    // Blocked in its read: it took all that was written and sleeps.
    ASSERT_TRUE(testing::WaitUntil(
        [&] { return BytesIn(feed) == 0 && testing::IsAsleep(child.Pid()); }, Deadline()))
        << "the program did not read the log to its blocked end; " << BytesIn(feed)
        << " bytes left\n" << child.Shown();
    ::kill(child.Pid(), SIGINT);
    ASSERT_TRUE(child.WaitFor("*Break*")) << child.Shown();
    if (input_terminal) {
      ASSERT_TRUE(child.WaitFor("Hit any key to return to system")) << child.Shown();
      // A key typed before the wait begins is thrown away with the one that stopped the run.
      ASSERT_TRUE(testing::WaitUntilRaw(child.Master(), Deadline()))
          << "the program did not put the terminal in key-at-a-time mode\n" << child.Shown();
      ASSERT_EQ(::write(child.Master(), "k", 1), 1);
    }
    EXPECT_EQ(child.Wait(), 130) << child.Shown();
    EXPECT_EQ(child.Shown().find("Hit any key") != std::string::npos, input_terminal);
    EXPECT_EQ(child.Shown().find("systemk"), std::string::npos) << "the key was echoed";
    ::close(feed);
    EXPECT_FALSE(dir.Exists("plain.txt"));
  }
}

TEST(Faults, CtrlCWhileABulletinIsWritten) {
  // A bulletin that is a pipe read slowly: the program blocks in the middle of it.
  TempDir dir;
  const std::string name(20'000, 'N');  // a title line of more than the writer's buffer
  MakeBoard(dir, Settings("plain.txt", "ansi.ans", name));
  ASSERT_EQ(::mkfifo((dir.Path() / "plain.txt").c_str(), 0600), 0);
  int bulletin = ::open((dir.Path() / "plain.txt").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(bulletin, 0);
  ::fcntl(bulletin, F_SETPIPE_SZ, 4096);
  ProgramOnTerminal child(dir.Path(), {"activity.log"}, false);
  ASSERT_TRUE(child.WaitFor("Generating a plain")) << child.Shown();
  // The pipe holds less than the title, so a program asleep with bytes in it is blocked
  // in the middle of the title line.
  ASSERT_TRUE(testing::WaitUntil(
      [&] { return BytesIn(bulletin) > 0 && testing::IsAsleep(child.Pid()); }, Deadline()))
      << "the program did not block writing the bulletin; " << BytesIn(bulletin)
      << " bytes in the pipe\n" << child.Shown();
  ::kill(child.Pid(), SIGINT);
  std::string written;
  EXPECT_TRUE(testing::ReadUntilClosed(bulletin, written, Deadline()))
      << "the program did not close the bulletin after Ctrl-C; " << written.size() << " bytes read";
  ::close(bulletin);
  EXPECT_EQ(child.Wait(), 130) << child.Shown();
  EXPECT_NE(child.Shown().find("*Break*"), std::string::npos);
  // Closed with the whole lines written before Ctrl-C was noticed: the empty line and
  // the title, not the box.
  EXPECT_EQ(written, "\r\n  " + name + " - Door Usage 09-28-92 to 09-28-92\r\n");
  EXPECT_FALSE(dir.Exists("ansi.ans"));
}

// A bulletin written directly to a FIFO whose reader never reads, and a log read from a
// FIFO whose writer never writes: each stop signal ends the run within a second, with
// its own status, whatever the program was waiting for.
TEST(Faults, ASignalEndsARunBlockedOnAFifo) {
  struct Row {
    const char* what;
    const char* fifo;  // the board's file made a FIFO
  } rows[] = {
      {"a bulletin whose reader never reads", "plain.txt"},
      {"a log whose writer never writes", "activity.log"},
  };
  for (const Row& row : rows) {
    for (int signal : {SIGTERM, SIGHUP, SIGINT}) {
      SCOPED_TRACE(std::string(row.what) + ", " + strsignal(signal));
      TempDir dir;
      // A title longer than the pipe holds, so that the write cannot finish.
      MakeBoard(dir, Settings("plain.txt", "ansi.ans", std::string(20'000, 'N')));
      const fs::path fifo = dir.Path() / row.fifo;
      fs::remove(fifo);
      ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
      // Both ends held by the test (O_RDWR opens without waiting), never read or written.
      int held = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
      ASSERT_GE(held, 0);
      ::fcntl(held, F_SETPIPE_SZ, 4096);
      pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        if (::chdir(dir.Path().c_str()) != 0) ::_exit(126);
        int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        testing::ExecProgram(BRELVIK_EXE, {"activity.log"});
      }
      const bool bulletin = std::string(row.fifo) == "plain.txt";
      bool waiting = testing::WaitUntil(
          [&] { return (!bulletin || BytesIn(held) > 0) && testing::IsAsleep(child); },
          Deadline());
      if (!waiting) testing::KillAndReap(child);
      ASSERT_TRUE(waiting) << "the program did not block on the FIFO";
      ::kill(child, signal);
      int status = testing::WaitForExit(child, Deadline(std::chrono::seconds(1)));
      if (status < 0) testing::KillAndReap(child);
      EXPECT_EQ(status, 128 + signal) << "not ended within a second of one signal";
      ::close(held);
      EXPECT_FALSE(dir.Exists("ansi.ans"));
    }
  }
}

// Standard output a pipe that nobody reads (a cron job's, a hung reader): whatever the
// run is doing when it comes, one signal ends it within a second, the *Break* line
// included, with the old bulletins and no file left beside them.
TEST(Faults, OneSignalEndsARunWhoseOutputIsAFullPipe) {
  const std::set<std::string> board = {"activity.log", "brelvik1.cfg", "brelvik2.cfg", "plain.txt",
                                       "ansi.ans"};
  struct Phase {
    const char* what;
    int lines_read;      // progress lines the test reads before it fills the pipe; -1: none
                         // fit from the start
    bool temporary;      // a bulletin's new file exists meanwhile
    bool errors_too;     // standard error the same pipe, with a warning to show at the end
  } phases[] = {
      {"before the banner", -1, false, false},
      {"before the analysis line", 0, false, false},
      {"with the plain bulletin open", 1, true, false},
      {"with the ANSI bulletin open", 2, true, false},
      {"with the ANSI bulletin open, errors into the same pipe", 2, true, true},
  };
  for (const Phase& phase : phases) {
    for (int signal : {SIGTERM, SIGHUP, SIGINT}) {
      SCOPED_TRACE(std::string(phase.what) + ", " + strsignal(signal));
      TempDir dir;
      MakeBoard(dir, Settings("plain.txt", "ansi.ans"));
      if (phase.errors_too) dir.Write("activity.log", "x\r\nDOOR #: 1 executed\r\n");  // no date
      dir.Write("plain.txt", "old plain");
      dir.Write("ansi.ans", "old ansi");
      // A pipe of one page: a line in it leaves no room for the next until it is read.
      int fds[2];
      ASSERT_EQ(::pipe(fds), 0);
      ASSERT_EQ(::fcntl(fds[1], F_SETPIPE_SZ, 4096), 4096);
      if (phase.lines_read < 0) {
        ASSERT_EQ(::write(fds[1], "x", 1), 1);
      }
      pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        ::close(fds[0]);
        if (::chdir(dir.Path().c_str()) != 0) ::_exit(126);
        int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(fds[1], 1);
        ::dup2(phase.errors_too ? fds[1] : null, 2);
        testing::ExecProgram(BRELVIK_EXE, {"activity.log"});
      }
      int out = fds[0];
      // The test's own way in, to fill the pipe to the brim: opened anew, so that it
      // does not make the program's end non-blocking too.
      int fill = ::open(("/proc/self/fd/" + std::to_string(fds[1])).c_str(), O_WRONLY | O_NONBLOCK);
      ::close(fds[1]);
      ASSERT_GE(fill, 0);
      ::fcntl(out, F_SETFL, O_NONBLOCK);
      std::string seen;
      for (int line = 0; line < phase.lines_read; ++line) {
        std::size_t lines = std::count(seen.begin(), seen.end(), '\n') + 1;
        bool got = testing::WaitUntil(
            [&] {
              char chunk[4096];
              ssize_t n = ::read(out, chunk, sizeof chunk);
              if (n > 0) seen.append(chunk, static_cast<std::size_t>(n));
              return static_cast<std::size_t>(std::count(seen.begin(), seen.end(), '\n')) >= lines;
            },
            Deadline());
        if (!got) testing::KillAndReap(child);
        ASSERT_TRUE(got) << "no progress line " << line + 1 << ": " << seen;
      }
      // Waiting for room for its next line, at the phase meant.
      bool waiting = testing::WaitUntil(
          [&] {
            return BytesIn(out) > 0 && testing::IsAsleep(child) &&
                   (Entries(dir.Path()).size() > board.size()) == phase.temporary;
          },
          Deadline());
      if (!waiting) testing::KillAndReap(child);
      ASSERT_TRUE(waiting) << "the program did not wait to show a line; it showed " << seen;
      // A write of less than a page joins the page in the pipe while it has room.
      const std::string brim(2048, '.');
      for (std::size_t size = brim.size(); size > 0; size /= 2) {
        while (::write(fill, brim.data(), size) > 0) {
        }
      }
      ::kill(child, signal);
      int status = testing::WaitForExit(child, Deadline(std::chrono::seconds(1)));
      if (status < 0) testing::KillAndReap(child);
      EXPECT_EQ(status, 128 + signal) << "not ended within a second of one signal";
      ::close(fill);
      ::close(out);
      // The plain bulletin is complete before the ANSI one is opened.
      EXPECT_EQ(dir.Read("plain.txt") == "old plain", phase.lines_read < 2);
      EXPECT_EQ(dir.Read("ansi.ans"), "old ansi");
      EXPECT_EQ(Entries(dir.Path()), board);
    }
  }
}

// Started by a scheduler that closed some standard streams: the files the run opens do
// not take their numbers, so no progress line lands in a bulletin.
TEST(Faults, ClosedStandardStreams) {
  TempDir reference;
  MakeBoard(reference, Settings("plain.txt", "ansi.ans"));
  ASSERT_EQ(RunProgram(reference.Path(), {"activity.log"}).status, 0);
  struct Row {
    const char* what;
    std::vector<int> closed;
  } rows[] = {
      {"standard output", {1}},
      {"standard output and error", {1, 2}},
      {"all three", {0, 1, 2}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TempDir dir;
    MakeBoard(dir, Settings("plain.txt", "ansi.ans"));
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (::chdir(dir.Path().c_str()) != 0) ::_exit(126);
      int null = ::open("/dev/null", O_RDWR);
      for (int fd = 0; fd <= 2; ++fd) ::dup2(null, fd);
      ::close(null);
      for (int fd : row.closed) ::close(fd);
      testing::ExecProgram(BRELVIK_EXE, {"activity.log"});
    }
    int status = testing::WaitForExit(child, Deadline());
    if (status < 0) testing::KillAndReap(child);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(dir.Read("plain.txt") == reference.Read("plain.txt"))
        << testing::DescribeDifference(reference.Read("plain.txt"), dir.Read("plain.txt"));
    EXPECT_TRUE(dir.Read("ansi.ans") == reference.Read("ansi.ans"))
        << testing::DescribeDifference(reference.Read("ansi.ans"), dir.Read("ansi.ans"));
  }
}

// SIGTERM and SIGHUP during the key wait after Ctrl-C end it, with their own status.
TEST(Faults, ASignalEndsTheKeyWait) {
  struct Row {
    int signal;
    int status;
  } rows[] = {{SIGTERM, 143}, {SIGHUP, 129}};
  for (const Row& row : rows) {
    SCOPED_TRACE(strsignal(row.signal));
    TempDir dir;
    MakeBoard(dir, Settings("plain.txt", "ansi.ans"));
    const fs::path log = dir.Path() / "activity.log";
    fs::remove(log);
    ASSERT_EQ(::mkfifo(log.c_str(), 0600), 0);
    ProgramOnTerminal child(dir.Path(), {"activity.log"}, true);
    int feed = testing::OpenFifoForWriting(log, Deadline());  // a log written slowly
    ASSERT_GE(feed, 0) << "the program never opened the log\n" << child.Shown();
    ASSERT_TRUE(child.WaitFor("Please Wait")) << child.Shown();
    ::kill(child.Pid(), SIGINT);
    ASSERT_TRUE(child.WaitFor("Hit any key to return to system")) << child.Shown();
    ASSERT_TRUE(testing::WaitUntilRaw(child.Master(), Deadline())) << child.Shown();
    ::kill(child.Pid(), row.signal);
    EXPECT_EQ(child.Wait(), row.status) << child.Shown();
    ::close(feed);
    EXPECT_FALSE(dir.Exists("plain.txt"));
  }
}

}  // namespace
}  // namespace brelvik
