// The Windows program as a sysop there calls it: from cmd or a launcher, which quote a
// path with blanks, on a board in a folder with a blank, through drive letters and a
// share, and with a bulletin that another program holds or that is read-only.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/process.h"
#include "support/temp_dir.h"

namespace brelvik {
namespace {

namespace fs = std::filesystem;
using testing::ProgramResult;
using testing::RunProgram;
using testing::TempDir;

const fs::path kExample = fs::path(BRELVIK_SOURCE_DIR) / "examples" / "board";
const char* const kBoardFiles[] = {"brelvik1.cfg", "brelvik2.cfg", "activity.log"};

// The example board in `C:\...\My BBS`, its bulletins not yet written.
fs::path ExampleBoard(const TempDir& dir) {
  const fs::path board = fs::canonical(dir.Path()) / "My BBS";
  fs::create_directories(board);
  for (const char* file : kBoardFiles) fs::copy_file(kExample / file, board / file);
  return board;
}

void ExpectTheShippedBulletins(const fs::path& board, const std::string& plain = "doors.txt") {
  EXPECT_EQ(testing::ReadFile(board / plain), testing::ReadFile(kExample / "doors.txt"));
  EXPECT_EQ(testing::ReadFile(board / "doors.ans"), testing::ReadFile(kExample / "doors.ans"));
}

// Windows' own words for an error, as the program quotes them.
std::string SystemText(DWORD error) {
  char* text = nullptr;
  DWORD length = ::FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<LPSTR>(&text), 0,
      nullptr);
  std::string message = length > 0 ? std::string(text, length) : "error " + std::to_string(error);
  if (text != nullptr) ::LocalFree(text);
  while (!message.empty() && std::string("\r\n .").find(message.back()) != std::string::npos) {
    message.pop_back();
  }
  return message;
}

const std::string kMapADrive =
    ": check the server's and the share's names and that this user may use the share, or map it "
    "to a drive letter (net use B: \\\\server\\share) and name the file through that\n";

// The log named as cmd, Explorer's "Copy as path", a launcher or a script names it.
TEST(WindowsBoard, TheExampleBoardByEveryKindOfPath) {
  TempDir dir;
  const fs::path board = ExampleBoard(dir);
  const std::string log = (board / "activity.log").string();  // C:\...\My BBS\activity.log
  const std::string drive = log.substr(0, 2);
  const std::string share = "\\\\localhost\\" + drive.substr(0, 1) + "$" + log.substr(2);
  struct Row {
    const char* what;
    std::string tail;
  } rows[] = {
      {"unquoted, its blank and all", log},
      {"quoted, as Tab completion gives it", "\"" + log + "\""},
      {"quoted, a blank before > NUL", "\"" + log + "\" "},
      {"drive-relative", drive + "activity.log"},
      {"from the drive's root", log.substr(2)},
      {"the long-path form", "\\\\?\\" + log},
      {"through the drive's administrative share", share},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.what) + ": " + row.tail);
    fs::remove(board / "doors.txt");
    fs::remove(board / "doors.ans");
    ProgramResult result = RunProgram(board, {row.tail});
    if (row.tail == share && result.status != 0) {
      // Where the share cannot be reached (wine has none), the message says what to do.
      EXPECT_EQ(result.status, 1);
      EXPECT_EQ(result.err.rfind("brelvik: cannot open activity log \"" + share + "\"", 0), 0u)
          << result.err;
      EXPECT_TRUE(result.err.ends_with(kMapADrive)) << result.err;
      EXPECT_FALSE(fs::exists(board / "doors.txt"));
      continue;
    }
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    ExpectTheShippedBulletins(board);
  }
}

// The README's batch file and its quoted command line, pasted as they stand with the
// board's folder (one with a blank) for theirs, run by cmd as the nightly event runs them.
TEST(WindowsBoard, TheReadmesBatchFileRunsInCmd) {
  const std::string readme = testing::ReadFile(fs::path(BRELVIK_SOURCE_DIR) / "README.md");
  const std::string section = readme.substr(readme.find("## On Windows\n"));
  auto line_after = [&section](const std::string& start) {
    const std::size_t at = section.find("\n    " + start);
    EXPECT_NE(at, std::string::npos) << start;
    if (at == std::string::npos) return std::string();
    return section.substr(at + 5, section.find('\n', at + 1) - at - 5);
  };
  const std::string batch = line_after("cd /d C:\\BBS") + "\r\n" + line_after("brelvik C:\\BBS") +
                            "\r\n" + line_after("if errorlevel") + "\r\n";
  const std::string quoted = line_after("brelvik \"C:\\My BBS");
  TempDir dir;
  const fs::path board = ExampleBoard(dir);
  fs::create_directories(board / "LOGS");
  fs::rename(board / "activity.log", board / "LOGS" / "ACTIVITY.LOG");
  auto in_board = [&board](std::string text, const std::string& folder) {
    for (std::size_t at; (at = text.find(folder)) != std::string::npos;) {
      text.replace(at, folder.size(), board.string());
    }
    return text;
  };
  testing::WriteFile(dir.Path() / "BULLETIN.BAT", in_board(batch, "C:\\BBS"));
  testing::WriteFile(dir.Path() / "QUOTED.BAT",
                     in_board(line_after("cd /d C:\\BBS"), "C:\\BBS") + "\r\n" +
                         in_board(quoted, "C:\\My BBS") + "\r\n");
  fs::copy_file(BRELVIK_EXE, board / "brelvik.exe");  // next to the board, as the README says
  char shell[MAX_PATH] = "cmd.exe";
  ::GetEnvironmentVariableA("ComSpec", shell, sizeof shell);
  testing::ChildLimits in_cmd;
  in_cmd.program = shell;
  for (const char* file : {"BULLETIN.BAT", "QUOTED.BAT"}) {
    SCOPED_TRACE(file);
    fs::remove(board / "doors.txt");
    fs::remove(board / "doors.ans");
    ProgramResult result = RunProgram(dir.Path(), {"/c", file}, in_cmd);
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_EQ(result.err, "");
    // cmd echoes each command after its prompt; what `echo` says stands on a line of its own.
    EXPECT_EQ(result.out.find("\nDoor bulletins not updated"), std::string::npos) << result.out;
    ExpectTheShippedBulletins(board);
  }
  // A failing run makes `if errorlevel 1` fire.
  fs::remove(board / "LOGS" / "ACTIVITY.LOG");
  ProgramResult result = RunProgram(dir.Path(), {"/c", "BULLETIN.BAT"}, in_cmd);
  EXPECT_NE(result.out.find("\nDoor bulletins not updated"), std::string::npos) << result.out;
  EXPECT_NE(result.err.find("brelvik: cannot open activity log"), std::string::npos) << result.err;
  // The blank that cmd keeps before `> NUL` is not shown as part of the name.
  EXPECT_NE(result.err.find("\\LOGS\\ACTIVITY.LOG\": "), std::string::npos) << result.err;
}

// Files saved with LF line ends, or converted twice: the message gives a command that
// Windows has, and for the log a copy to read, never a change to the log itself.
TEST(WindowsBoard, LineEndMessagesGiveAPowerShellCommand) {
  const std::string crlf =
      "in a Command Prompt with: powershell -NoProfile -Command \"$e = "
      "[Text.Encoding]::GetEncoding(437); [IO.File]::WriteAllText('";
  struct Row {
    const char* what;
    const char* file;
    std::string bytes;
    std::string err;
  } rows[] = {
      {"a door list with LF line ends", "brelvik2.cfg", "Trade Wars\nUsurper\n",
       "brelvik: door list \"brelvik2.cfg\" in BOARD: line 1 holds a line feed: lines that end in "
       "LF alone must end in CR LF; save it with CR LF (Windows) line ends, for example " + crlf +
           "brelvik2.cfg', ([IO.File]::ReadAllText('brelvik2.cfg', $e) -replace '\\r*\\n', "
           "[Environment]::NewLine), $e)\"\n"},
      {"a log with LF line ends", "activity.log", "x\nConnected at 2400 bps on 09-28-92\n",
       "brelvik: activity log \"activity.log\": line 1 holds a line feed: lines that end in LF "
       "alone must end in CR LF; the board may be writing it, so do not change it: give brelvik a "
       "copy with CR LF line ends each night, for example " + crlf +
           "activity.log.crlf', ([IO.File]::ReadAllText('activity.log', $e) -replace "
           "'\\r*\\n', [Environment]::NewLine), $e)\" && brelvik \"activity.log.crlf\"\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TempDir dir;
    const fs::path board = ExampleBoard(dir);
    testing::WriteFile(board / row.file, row.bytes);
    ProgramResult result = RunProgram(board, {"activity.log"});
    EXPECT_EQ(result.status, 1);
    std::string err = row.err;
    if (std::size_t at = err.find("BOARD"); at != std::string::npos) {
      err.replace(at, 5, board.string());
    }
    EXPECT_EQ(result.err, err);
    EXPECT_FALSE(fs::exists(board / "doors.txt"));
  }
}

TEST(WindowsBoard, QuotedSettingsPathsAndQuotesThatAreWrong) {
  const std::string open = "the quote before the name is not closed: end the name with a quote";
  const std::string after =
      "more than blanks after the closing quote: put the whole name, and only the name, in one "
      "pair of quotes";
  struct Row {
    const char* what;
    std::string line3;  // BOARD stands for the board's folder
    std::string tail;
    std::string err;    // BOARD too; empty when the run works
  } rows[] = {
      {"a quoted plain bulletin", "\"BOARD\\doors.txt\"", "activity.log", ""},
      {"a quoted plain bulletin, blanks after it", "\"BOARD\\doors.txt\"  ", "activity.log", ""},
      {"a quoted log left open", "doors.txt", "\"BOARD\\activity.log",
       "brelvik: cannot open activity log \"\"BOARD\\activity.log\": " + open + "\n"},
      {"a quoted log and more", "doors.txt", "\"BOARD\\activity.log\" /q",
       "brelvik: cannot open activity log \"\"BOARD\\activity.log\" /q\": " + after + "\n"},
      {"a quoted bulletin left open", "\"BOARD\\doors.txt", "activity.log",
       "brelvik: cannot create plain bulletin \"\"BOARD\\doors.txt\": " + open + "\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TempDir dir;
    const fs::path board = ExampleBoard(dir);
    auto in_board = [&board](std::string text) {
      for (std::size_t at; (at = text.find("BOARD")) != std::string::npos;) {
        text.replace(at, 5, board.string());
      }
      return text;
    };
    testing::WriteFile(board / "brelvik1.cfg", "The Lighthouse BBS\r\nSysop: Marta Voss\r\n" +
                                                   in_board(row.line3) + "\r\ndoors.ans\r\n");
    testing::WriteFile(board / "doors.txt", "old plain");
    testing::WriteFile(board / "doors.ans", "old ansi");
    ProgramResult result = RunProgram(board, {in_board(row.tail)});
    EXPECT_EQ(result.err, in_board(row.err));
    if (row.err.empty()) {
      EXPECT_EQ(result.status, 0);
      ExpectTheShippedBulletins(board);
    } else {
      EXPECT_EQ(result.status, 1);
      EXPECT_EQ(testing::ReadFile(board / "doors.txt"), "old plain");
      EXPECT_EQ(testing::ReadFile(board / "doors.ans"), "old ansi");
    }
  }
}

// A viewer or the board's software holding the bulletin, without leave to write it.
TEST(WindowsBoard, ABulletinInUseByAnotherProgramIsKept) {
  TempDir dir;
  const fs::path board = ExampleBoard(dir);
  testing::WriteFile(board / "doors.txt", "old plain");
  HANDLE held = ::CreateFileA((board / "doors.txt").string().c_str(), GENERIC_READ, FILE_SHARE_READ,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  ProgramResult result = RunProgram(board, {"activity.log"});
  ::CloseHandle(held);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "brelvik: cannot create plain bulletin \"doors.txt\": another program has "
                        "it in use (" + SystemText(ERROR_SHARING_VIOLATION) +
                            "), so it is not replaced and the old one is kept as it was: run "
                            "brelvik again once that program has closed it\n");
  EXPECT_EQ(testing::ReadFile(board / "doors.txt"), "old plain");
  EXPECT_FALSE(fs::exists(board / "doors.ans"));
  // Once it is let go, the next run replaces it.
  result = RunProgram(board, {"activity.log"});
  EXPECT_EQ(result.status, 0) << result.err;
  ExpectTheShippedBulletins(board);
}

// Asked of the attribute itself, so that an administrator's run (and wine's as root, which
// could write it) is refused as a user's is.
TEST(WindowsBoard, AReadOnlyBulletinIsKeptAndTheMessageSaysHowToClearIt) {
  TempDir dir;
  const fs::path board = ExampleBoard(dir);
  const fs::path plain = board / "doors.txt";
  testing::WriteFile(plain, "old plain");
  ASSERT_TRUE(::SetFileAttributesA(plain.string().c_str(), FILE_ATTRIBUTE_READONLY));
  ProgramResult result = RunProgram(board, {"activity.log"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err,
            "brelvik: cannot create plain bulletin \"doors.txt\": it is read-only, so it is not "
            "replaced and the old one is kept as it was; clear the attribute with: attrib -r "
            "\"doors.txt\"\n");
  EXPECT_EQ(testing::ReadFile(plain), "old plain");
  ::SetFileAttributesA(plain.string().c_str(), FILE_ATTRIBUTE_NORMAL);  // what attrib -r does
  result = RunProgram(board, {"activity.log"});
  EXPECT_EQ(result.status, 0) << result.err;
  ExpectTheShippedBulletins(board);
}

TEST(WindowsBoard, ALogNameThatStartsWithASlashGetsTheHelpHint) {
  TempDir dir;
  const fs::path board = ExampleBoard(dir);
  ProgramResult result = RunProgram(board, {"/help"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "brelvik: cannot open activity log \"/help\" (/HELP): " +
                            SystemText(ERROR_FILE_NOT_FOUND) +
                            " (brelvik --help shows how to call it)\n");
  result = RunProgram(board, {"/?"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out.rfind("usage: brelvik ACTIVITY-LOG\n", 0), 0u);
}

}  // namespace
}  // namespace brelvik
