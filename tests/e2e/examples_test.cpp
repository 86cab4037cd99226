// The nightly jobs as the examples ship them (examples/logrotate, examples/systemd, the
// README's cron lines), their paths put into a temporary board: each runs the program as
// the board's user, writes the bulletins and touches nothing else. A board whose
// software writes LF line ends, with the form each example gives for it, gets the
// bulletins of its CR LF twin.
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "brelvik_emulator.h"
#include "support/other_user.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace brelvik {
namespace {

namespace fs = std::filesystem;
using testing::OtherUser;
using testing::ProgramResult;
using testing::ReadFile;
using testing::WriteFile;

const fs::path kSource = BRELVIK_SOURCE_DIR;
const fs::path kExamples = kSource / "examples";

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

std::string WithoutCr(const std::string& text) { return Replace(text, "\r", ""); }

// The line of `text` that starts with `prefix`, without it; empty when there is none.
std::string LineAfter(const std::string& text, const std::string& prefix) {
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (text.compare(start, prefix.size(), prefix) == 0) {
      return text.substr(start + prefix.size(), end - start - prefix.size());
    }
    start = end + 1;
  }
  return "";
}

// `text` with the line that starts with `prefix` replaced by `line`.
std::string ReplaceLine(const std::string& text, const std::string& prefix,
                        const std::string& line) {
  const std::size_t at = text.find("\n" + prefix);
  EXPECT_NE(at, std::string::npos) << prefix;
  if (at == std::string::npos) return text;
  const std::size_t end = text.find('\n', at + 1);
  return text.substr(0, at + 1) + line + text.substr(end);
}

// `command` run by sh in `dir` as `user` (when run as root), with only PATH and HOME set,
// as cron runs a line of that user's crontab.
ProgramResult RunAs(const OtherUser& user, const fs::path& dir, const std::string& command,
                    const std::string& path) {
  std::string path_variable = "PATH=" + path;
  std::string home = "HOME=" + dir.string();
  char* env[] = {path_variable.data(), home.data(), nullptr};
  const bool root = ::geteuid() == 0;
  return testing::RunChild(dir, [&] {
    if (root && !testing::BecomeUser(user)) ::_exit(125);
    ::execle("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr), env);
  });
}

// A board of the example's settings in `dir`, owned by `user`, its log in logs/.
void MakeBoard(const fs::path& dir, const OtherUser& user) {
  fs::create_directories(dir / "logs");
  for (const char* file : {"brelvik1.cfg", "brelvik2.cfg"}) {
    fs::copy_file(kExamples / "board" / file, dir / file);
  }
  if (::geteuid() != 0) return;
  for (const fs::path& path : {dir, dir / "logs", dir / "brelvik1.cfg", dir / "brelvik2.cfg"}) {
    EXPECT_EQ(::chown(path.c_str(), user.uid, user.gid), 0) << path;
  }
}

// Every file under `dir` with its bytes, for "nothing else touched".
std::map<std::string, std::string> Files(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (entry.is_regular_file()) files[fs::relative(entry.path(), dir).string()] = ReadFile(entry.path());
  }
  return files;
}

// One day of a board's log, as logrotate hands it over: it starts with a call, whose
// connection line is line 1. The first call's door lines are lines 3 and 5; the second
// call's connection line is line 8. `runs` counts each door line by door.
std::string Day(int day, std::map<int, int>& runs) {
  const std::string date = "01-0" + std::to_string(day) + "-27";
  const int doors[] = {1, 2, 3, 4 + day % 3, 7};
  for (int door : doors) ++runs[door];
  return "Connected at 2400 bps on " + date + "\r\n  07:08 MODEM MIKE logged on\r\n"
         "  DOOR #: 1 executed\r\n  Returned from door\r\n  DOOR #: 2 executed\r\n"
         "  Returned from door\r\n  Logged off\r\n"
         "Connected at 9600 bps on " + date + "\r\n  21:10 OLD TIMER logged on\r\n"
         "  DOOR #: 3 executed\r\n  DOOR #: " + std::to_string(doors[3]) + " executed\r\n"
         "  Logged off\r\n"
         "Connected at 14400 bps on " + date + "\r\n  DOOR #: 7 executed\r\n";
}

// The usage a plain bulletin shows for the door named `name`; -1 when it has no row.
int UsageOf(const std::string& plain, const std::string& name) {
  std::size_t at = plain.find("  " + name + " ");
  if (at == std::string::npos) return -1;
  at = plain.find_first_not_of(' ', at + 2 + name.size());
  return std::stoi(plain.substr(at));
}

class Examples : public ::testing::Test {
 protected:
  // As root the jobs run as nobody, in a place nobody reaches; otherwise as the user who
  // runs the tests, who is then the board's user.
  void SetUp() override {
    if (::geteuid() != 0) {
      user_ = {::getuid(), ::getgid()};
      parent_ = fs::temp_directory_path();
      program_ = BRELVIK_COMMAND;  // by name from a shell, under any emulator
    } else {
      if (!std::vector<std::string>{BRELVIK_EMULATOR}.empty()) {
        GTEST_SKIP() << "the jobs run a copy of the program as nobody, which an emulator "
                        "would have to start";
      }
      if (!place_.Ready()) GTEST_SKIP() << place_.WhyNot();
      parent_ = place_.Path();
      program_ = place_.Limits().program;
    }
    program_dir_ = fs::path(program_).parent_path().string();
  }
  // The built program found first, where the examples name /usr/local/bin.
  std::string Localised(const std::string& text, const fs::path& board) const {
    std::string out = Replace(text, "/srv/bbs", board.string());
    out = Replace(out, "PATH=/usr/local/bin:", "PATH=" + program_dir_ + ":");
    return out;
  }
  testing::PlaceForNobody place_;
  OtherUser user_ = testing::Nobody();
  fs::path parent_;       // where boards are made
  std::string program_;   // the program the jobs find
  std::string program_dir_;
};

// The README shows the snippet as it ships, and its line for LF boards.
TEST(ExampleTexts, TheReadmeShowsTheLogrotateSnippet) {
  const std::string snippet = ReadFile(kExamples / "logrotate" / "brelvik");
  const std::string readme = ReadFile(kSource / "README.md");
  std::string code;
  for (std::size_t start = 0; start < snippet.size();) {
    const std::size_t end = snippet.find('\n', start);
    if (snippet[start] != '#') code += snippet.substr(start, end - start + 1);
    start = end + 1;
  }
  EXPECT_NE(readme.find("```\n" + code + "```\n"), std::string::npos);
  const std::string lf_line = LineAfter(snippet, "#\t\t/sbin/runuser ");
  ASSERT_NE(lf_line, "");
  EXPECT_NE(readme.find("```\n\t\t/sbin/runuser " + lf_line + "\n```\n"), std::string::npos);
}

// logrotate as root (as cron or its timer runs it), against boards that their user owns:
// it rotates as that user and the postrotate script drops to that user to run the
// program. Seven nights on a CR LF board and on its twin that writes LF line ends.
TEST_F(Examples, LogrotateRotatesAndRunsAsTheBoardsUser) {
  const std::string snippet = ReadFile(kExamples / "logrotate" / "brelvik");
  if (::geteuid() != 0) {
    GTEST_SKIP() << "run as root to test this: the snippet is root's, rotating and running as "
                    "the board's user (su, runuser)";
  }
  const fs::path logrotate = "/usr/sbin/logrotate";
  if (!fs::exists(logrotate)) GTEST_SKIP() << "no " << logrotate << " (package logrotate)";
  const group* group_entry = ::getgrgid(user_.gid);
  ASSERT_NE(group_entry, nullptr);
  const passwd* user_entry = ::getpwuid(user_.uid);
  ASSERT_NE(user_entry, nullptr);
  const std::string user_name = user_entry->pw_name;

  testing::TempDir work(parent_);
  fs::permissions(work.Path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
  const fs::path crlf_board = work.Path() / "crlf";
  const fs::path lf_board = work.Path() / "lf";
  MakeBoard(crlf_board, user_);
  MakeBoard(lf_board, user_);

  // The board's user and group; the LF board takes the line the snippet gives for it.
  std::string shipped = Replace(snippet, "su bbs bbs", "su " + user_name + " " + group_entry->gr_name);
  shipped = Replace(shipped, "runuser -u bbs ", "runuser -u " + user_name + " ");
  const std::string lf_line = LineAfter(shipped, "#\t\t/sbin/runuser ");
  ASSERT_NE(lf_line, "") << "the snippet's line for LF boards";
  const std::string for_lf =
      ReplaceLine(shipped, "\t\t/sbin/runuser ", "\t\t/sbin/runuser " + lf_line);
  work.Write("crlf.conf", Localised(shipped, crlf_board));
  work.Write("lf.conf", Localised(for_lf, lf_board));
  auto rotate = [&](const char* conf) {
    return testing::RunChild(work.Path(), [&] {
      const std::string state = (work.Path() / (std::string(conf) + ".state")).string();
      char path[] = "PATH=/usr/sbin:/usr/bin:/sbin:/bin";
      char* env[] = {path, nullptr};
      ::execle(logrotate.c_str(), "logrotate", "-f", "-s", state.c_str(), conf,
               static_cast<char*>(nullptr), env);
    });
  };

  // Seven nights, each day's log starting with a call. The bulletins are made from every
  // log kept, joined oldest first: only the first day's first call is read in pairs.
  std::map<int, int> runs;
  std::map<int, int> passed_over;
  for (int night = 1; night <= 7; ++night) {
    SCOPED_TRACE("night " + std::to_string(night));
    const std::string day = Day(night, runs);
    if (night == 1) passed_over = {{1, 1}, {2, 1}};  // lines 3 and 5, before line 8
    WriteFile(crlf_board / "logs" / "activity.log", day);
    WriteFile(lf_board / "logs" / "activity.log", WithoutCr(day));
    for (const fs::path& log : {crlf_board / "logs" / "activity.log", lf_board / "logs" / "activity.log"}) {
      ASSERT_EQ(::chown(log.c_str(), user_.uid, user_.gid), 0);
    }
    const auto settings_before = ReadFile(crlf_board / "brelvik1.cfg") + ReadFile(crlf_board / "brelvik2.cfg");
    for (const char* conf : {"crlf.conf", "lf.conf"}) {
      ProgramResult run = rotate(conf);
      EXPECT_EQ(run.status, 0) << conf << ": " << run.err;
      EXPECT_EQ(run.err, "") << conf;
    }
    for (const fs::path& board : {crlf_board, lf_board}) {
      SCOPED_TRACE(board.filename().string());
      EXPECT_TRUE(fs::exists(board / "logs" / "activity.log.1"));
      if (night >= 2) {
        EXPECT_TRUE(fs::exists(board / "logs" / ("activity.log." + std::to_string(night) + ".gz")));
      }
      for (const char* bulletin : {"doors.txt", "doors.ans"}) {
        struct stat info {};
        ASSERT_EQ(::stat((board / bulletin).c_str(), &info), 0) << bulletin;
        EXPECT_EQ(info.st_uid, user_.uid) << bulletin << " is written by the board's user";
      }
      EXPECT_EQ(ReadFile(board / "brelvik1.cfg") + ReadFile(board / "brelvik2.cfg"), settings_before);
      // Nothing but the bulletins, the rotated logs and the joined copy.
      for (const auto& [name, bytes] : Files(board)) {
        const bool expected = name == "brelvik1.cfg" || name == "brelvik2.cfg" || name == "doors.txt" ||
                              name == "doors.ans" || name.rfind("logs/activity.log.", 0) == 0 ||
                              name == "logs/activity.all";
        EXPECT_TRUE(expected) << name;
      }
    }
    EXPECT_EQ(ReadFile(lf_board / "doors.txt"), ReadFile(crlf_board / "doors.txt"));
    EXPECT_EQ(ReadFile(lf_board / "doors.ans"), ReadFile(crlf_board / "doors.ans"));
    // From the first day to the night's, every named door run but those passed over.
    const std::string plain = ReadFile(crlf_board / "doors.txt");
    EXPECT_NE(plain.find("Door Usage 01-01-27 to 01-0" + std::to_string(night) + "-27"),
              std::string::npos)
        << plain;
    const std::map<int, std::string> names = {{1, "Legend of the Red Dragon"}, {2, "Trade Wars 2002"},
                                              {3, "Barren Realms Elite"},    {4, "Usurper"},
                                              {5, "Solar Realms Elite"},     {7, "Global War"}};
    for (const auto& [door, name] : names) {
      EXPECT_EQ(UsageOf(plain, name), runs[door] - passed_over[door]) << name << "\n" << plain;
    }
  }

  // The LF log through the CR LF board's snippet fails, and logrotate says so.
  WriteFile(crlf_board / "logs" / "activity.log", "x\nConnected at 2400 bps on 09-30-92\n");
  ASSERT_EQ(::chown((crlf_board / "logs" / "activity.log").c_str(), user_.uid, user_.gid), 0);
  const std::string before = ReadFile(crlf_board / "doors.txt");
  ProgramResult failed = rotate("crlf.conf");
  EXPECT_NE(failed.status, 0);
  EXPECT_NE(failed.err.find("brelvik: activity log \"logs/activity.all\": line 99 holds a line feed"),
            std::string::npos)
      << failed.err;
  EXPECT_EQ(ReadFile(crlf_board / "doors.txt"), before);

  // A kept log that cannot be read (cut short) stops the night: no bulletins from the rest.
  const fs::path kept = crlf_board / "logs" / "activity.log.3.gz";
  const std::string compressed = ReadFile(kept);
  WriteFile(kept, compressed.substr(0, compressed.size() / 2));
  WriteFile(crlf_board / "logs" / "activity.log", Day(1, runs));
  ASSERT_EQ(::chown((crlf_board / "logs" / "activity.log").c_str(), user_.uid, user_.gid), 0);
  failed = rotate("crlf.conf");
  EXPECT_NE(failed.status, 0);
  EXPECT_NE(failed.err.find("activity.log.4.gz"), std::string::npos) << failed.err;
  EXPECT_EQ(ReadFile(crlf_board / "doors.txt"), before);
}

// A board for a job run as its user: the example's settings, `log` as logs/activity.log.
fs::path BoardWithLog(const testing::TempDir& work, const OtherUser& user, const std::string& log) {
  const fs::path board = work.Path() / "bbs";
  MakeBoard(board, user);
  WriteFile(board / "logs" / "activity.log", log);
  if (::geteuid() == 0) {
    EXPECT_EQ(::chown((board / "logs" / "activity.log").c_str(), user.uid, user.gid), 0);
  }
  return board;
}

// What a job may leave in the board: the bulletins and the joined copy of the logs.
void ExpectOnlyTheBulletins(const fs::path& board) {
  EXPECT_EQ(ReadFile(board / "doors.txt"), ReadFile(kExamples / "board" / "doors.txt"));
  EXPECT_EQ(ReadFile(board / "doors.ans"), ReadFile(kExamples / "board" / "doors.ans"));
  for (const auto& [name, bytes] : Files(board)) {
    const bool expected = name == "brelvik1.cfg" || name == "brelvik2.cfg" || name == "doors.txt" ||
                          name == "doors.ans" || name == "logs/activity.log" ||
                          name == "logs/activity.all";
    EXPECT_TRUE(expected) << name;
  }
  EXPECT_EQ(ReadFile(board / "brelvik1.cfg"), ReadFile(kExamples / "board" / "brelvik1.cfg"));
  EXPECT_EQ(ReadFile(board / "brelvik2.cfg"), ReadFile(kExamples / "board" / "brelvik2.cfg"));
  struct stat info {};
  if (::geteuid() == 0 && ::stat((board / "doors.txt").c_str(), &info) == 0) {
    EXPECT_NE(info.st_uid, 0u) << "written by the board's user, not root";
  }
}

// The README's cron lines, each one line of the board user's crontab: run by that user
// with cron's PATH, on a CR LF board and, for the LF form, a board that writes LF.
TEST_F(Examples, CronLinesRunAsTheBoardsUser) {
  const std::string readme = ReadFile(kSource / "README.md");
  std::vector<std::string> lines;
  for (std::size_t at = readme.find("\n    30 4 * * * "); at != std::string::npos;
       at = readme.find("\n    30 4 * * * ", at + 1)) {
    lines.push_back(readme.substr(at + 15, readme.find('\n', at + 1) - at - 15));
  }
  ASSERT_EQ(lines.size(), 2u) << "the cron line and its form for LF boards";
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    const bool lf = line.find("sed ") != std::string::npos;
    testing::TempDir work(parent_);
    fs::permissions(work.Path(), fs::perms::all);
    const std::string log = ReadFile(kExamples / "board" / "activity.log");
    const fs::path board = BoardWithLog(work, user_, lf ? WithoutCr(log) : log);
    ProgramResult run = RunAs(user_, work.Path(), Localised(line, board), "/usr/bin:/bin");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    ExpectOnlyTheBulletins(board);
  }
}

// The systemd unit, as shipped and with the ExecStart it gives for LF boards: checked
// by systemd-analyze where it is installed, and its ExecStart run as the unit's User= in
// its WorkingDirectory=, with systemd's own quoting undone ("$$" and "\\").
TEST_F(Examples, SystemdUnitRunsAsItsUser) {
  const std::string unit = ReadFile(kExamples / "systemd" / "brelvik-bulletins.service");
  ASSERT_NE(unit.find("\nUser=bbs\n"), std::string::npos) << "the unit runs as the board's user";
  const std::string shipped = LineAfter(unit, "ExecStart=");
  const std::string for_lf = LineAfter(unit, "# ExecStart=");
  ASSERT_NE(for_lf, "") << "the unit's ExecStart for LF boards";
  const passwd* user_entry = ::getpwuid(user_.uid);
  ASSERT_NE(user_entry, nullptr);
  const fs::path analyze = "/usr/bin/systemd-analyze";
  for (const std::string& exec : {shipped, for_lf}) {
    SCOPED_TRACE(exec);
    const bool lf = exec != shipped;
    testing::TempDir work(parent_);
    fs::permissions(work.Path(), fs::perms::all);
    const std::string log = ReadFile(kExamples / "board" / "activity.log");
    const fs::path board = BoardWithLog(work, user_, lf ? WithoutCr(log) : log);
    if (fs::exists(analyze)) {
      // systemd finds a bare name in its own path, where this build is not.
      std::string line = Replace(exec, "brelvik logs/", program_ + " logs/");
      std::string text = ReplaceLine(unit, "ExecStart=", "ExecStart=" + line);
      text = Replace(Replace(text, "/srv/bbs", board.string()), "User=bbs",
                     std::string("User=") + user_entry->pw_name);
      testing::TempDir units;
      units.Write("brelvik-bulletins.service", text);
      fs::copy_file(kExamples / "systemd" / "brelvik-bulletins.timer",
                    units.Path() / "brelvik-bulletins.timer");
      ProgramResult verified = testing::RunChild(units.Path(), [&] {
        ::execl(analyze.c_str(), "systemd-analyze", "verify", "--man=no",
                "./brelvik-bulletins.service", "./brelvik-bulletins.timer", static_cast<char*>(nullptr));
      });
      EXPECT_EQ(verified.status, 0) << verified.err;
    }
    std::string command = exec;
    {
      ASSERT_EQ(command.rfind("/bin/sh -c \"", 0), 0u);
      command = command.substr(12, command.size() - 13);
      command = Replace(Replace(command, "$$", "$"), "\\\\", "\\");
    }
    ProgramResult run = RunAs(user_, board, command, program_dir_ + ":/usr/bin:/bin");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    ExpectOnlyTheBulletins(board);
  }
}

}  // namespace
}  // namespace brelvik
