// Faults from outside: full disks, files the program may not use, slow devices, Ctrl-C.
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support/temp_dir.h"

namespace brelvik {
namespace {

namespace fs = std::filesystem;
using testing::RunProgram;
using testing::TempDir;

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
constexpr std::size_t kPlainSize = 361 + 9 + 74 * 40;  // 80 doors, dates set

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
      {"plain bulletin cut at 1000 bytes", 1000, 1000, 8},
      {"ANSI bulletin cut at 4000 bytes", 4000, kPlainSize, 4000},
  };
  for (const Row& row : rows) {
    TempDir dir;
    MakeBoard(dir, Settings("plain.txt", "ansi.ans"));
    dir.Write("ansi.ans", "old ansi");
    auto result = RunProgram(dir.Path(), {"activity.log"}, {row.limit, false});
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
    const char* prepare;  // "plain-dir", "plain-readonly", "settings-dir", "log-unreadable"
    const char* message;
  } rows[] = {
      {"plain bulletin is a directory", Settings("out", "ansi.ans"), "plain-dir",
       "cannot create plain bulletin \"out\": Is a directory"},
      {"plain bulletin is read-only", Settings("plain.txt", "ansi.ans"), "plain-readonly",
       "cannot create plain bulletin \"plain.txt\": Permission denied"},
      {"ANSI bulletin in a missing directory", Settings("plain.txt", "gone\\ansi.ans"), "",
       "cannot create ANSI bulletin \"gone\\ansi.ans\": No such file or directory"},
      {"site settings file is a directory", "", "settings-dir",
       "cannot open site settings file \"brelvik1.cfg\" in DIR: Is a directory"},
      {"log cannot be read", Settings("plain.txt", "ansi.ans"), "log-unreadable",
       "cannot open activity log \"ACTIVITY.LOG\": Permission denied"},
  };
  for (const Row& row : rows) {
    TempDir dir;
    fs::permissions(dir.Path(), fs::perms::all);  // nobody may work here too
    MakeBoard(dir, row.settings);
    std::string prepare = row.prepare;
    if (prepare == "plain-dir") fs::create_directory(dir.Path() / "out");
    if (prepare == "plain-readonly") {
      dir.Write("plain.txt", "old plain");
      fs::permissions(dir.Path() / "plain.txt", fs::perms::owner_read | fs::perms::others_read);
    }
    if (prepare == "settings-dir") {
      fs::remove(dir.Path() / "brelvik1.cfg");
      fs::create_directory(dir.Path() / "brelvik1.cfg");
    }
    if (prepare == "log-unreadable") fs::permissions(dir.Path() / "activity.log", fs::perms::none);
    auto result = RunProgram(dir.Path(), {"activity.log"}, {-1, true});
    EXPECT_EQ(result.status, 1) << row.what;
    std::string message = row.message;
    if (auto at = message.find("DIR"); at != std::string::npos) {
      message.replace(at, 3, fs::canonical(dir.Path()).string());
    }
    EXPECT_EQ(result.err, "brelvik: " + message + "\n") << row.what;
    if (prepare == "plain-readonly") {
      EXPECT_EQ(dir.Read("plain.txt"), "old plain");
    }
  }
}

// The program under a pseudo-terminal: standard output always the terminal, standard
// input the terminal or /dev/null.
struct PtyChild {
  pid_t pid = -1;
  int master = -1;
  std::string screen;

  void Start(const fs::path& dir, const std::string& log, bool input_terminal) {
    pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      if (::chdir(dir.c_str()) != 0) ::_exit(126);
      if (!input_terminal) {
        int null = ::open("/dev/null", O_RDONLY);
        ::dup2(null, 0);
      }
      ::execl(BRELVIK_EXE, BRELVIK_EXE, log.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
  }
  // Reads what the terminal shows until `text` appears or the time is up.
  bool WaitFor(const std::string& text, int milliseconds = 2000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (screen.find(text) == std::string::npos) {
      char chunk[512];
      ssize_t got = ::read(master, chunk, sizeof chunk);
      if (got > 0) {
        screen.append(chunk, static_cast<std::size_t>(got));
      } else if (std::chrono::steady_clock::now() > deadline) {
        return false;
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
    return true;
  }
  int Wait() {
    int status = 0;
    for (int i = 0; i < 300; ++i) {
      if (::waitpid(pid, &status, WNOHANG) == pid) {
        char chunk[512];
        ssize_t got;
        while ((got = ::read(master, chunk, sizeof chunk)) > 0) {
          screen.append(chunk, static_cast<std::size_t>(got));
        }
        ::close(master);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      WaitFor("\x01never", 20);  // keep draining the terminal
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    ::close(master);
    return -1;
  }
};

TEST(Faults, CtrlCWhileASlowLogIsRead) {
  for (bool input_terminal : {true, false}) {
    TempDir dir;
    MakeBoard(dir, Settings("plain.txt", "ansi.ans"));
    fs::remove(dir.Path() / "activity.log");
    ASSERT_EQ(::mkfifo((dir.Path() / "activity.log").c_str(), 0600), 0);
    PtyChild child;
    child.Start(dir.Path(), "activity.log", input_terminal);
    int feed = ::open((dir.Path() / "activity.log").c_str(), O_WRONLY);  // meets the program's open
    ASSERT_GE(feed, 0);
    std::string first = "x\r\nConnected at 2400 bps on 09-28-92\r\n";
    ASSERT_EQ(::write(feed, first.data(), first.size()), static_cast<ssize_t>(first.size()));
    ASSERT_TRUE(child.WaitFor("Please Wait")) << child.screen;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the read is now blocked
    ::kill(child.pid, SIGINT);
    ASSERT_TRUE(child.WaitFor("*Break*")) << child.screen;
    if (input_terminal) {
      ASSERT_TRUE(child.WaitFor("Hit any key to return to system")) << child.screen;
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      ASSERT_EQ(::write(child.master, "k", 1), 1);
    }
    EXPECT_EQ(child.Wait(), 130) << child.screen;
    EXPECT_EQ(child.screen.find("Hit any key") != std::string::npos, input_terminal);
    EXPECT_EQ(child.screen.find("systemk"), std::string::npos) << "the key was echoed";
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
  PtyChild child;
  child.Start(dir.Path(), "activity.log", false);
  ASSERT_TRUE(child.WaitFor("Generating a plain")) << child.screen;
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ::kill(child.pid, SIGINT);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ::fcntl(bulletin, F_SETFL, 0);
  std::string written;
  char chunk[4096];
  ssize_t got;
  while ((got = ::read(bulletin, chunk, sizeof chunk)) > 0) written.append(chunk, static_cast<std::size_t>(got));
  ::close(bulletin);
  EXPECT_EQ(child.Wait(), 130) << child.screen;
  EXPECT_NE(child.screen.find("*Break*"), std::string::npos);
  // Closed with the whole lines written before Ctrl-C was noticed: the empty line and
  // the title, not the box.
  EXPECT_EQ(written, "\r\n  " + name + " - Door Usage 09-28-92 to 09-28-92\r\n");
  EXPECT_FALSE(dir.Exists("ansi.ans"));
}

}  // namespace
}  // namespace brelvik
