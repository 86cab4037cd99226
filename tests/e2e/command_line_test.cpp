// The built program as a new sysop meets it: the command line, the warnings, and the
// README's and the manual page's commands pasted into a shell.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "brelvik_emulator.h"
#include "support/process.h"
#include "support/temp_dir.h"

#if !defined(_WIN32)
#include <unistd.h>

#include "support/terminal.h"
#endif

namespace brelvik {
namespace {

namespace fs = std::filesystem;
using testing::ProgramResult;
using testing::RunProgram;
using testing::TempDir;

const std::string kSettings = "Test BBS\r\n\r\nplain.txt\r\nansi.ans\r\n";
const std::string kDoors = "Trade Wars\r\nUsurper\r\n";
const std::string kLog = "x\r\nConnected at 2400 bps on 09-28-92\r\nDOOR #: 1 executed\r\n";

// Line `number` (from 1) of a CR LF text.
std::string LineOf(const std::string& text, int number) {
  std::size_t start = 0;
  for (int i = 1; i < number; ++i) start = text.find("\r\n", start) + 2;
  return text.substr(start, text.find("\r\n", start) - start);
}

TEST(CommandLine, HelpVersionAndAnEmptyTailReadNoFile) {
  struct Row {
    std::vector<std::string> args;
    int status;
    const char* out;  // a pattern for the whole of standard output
    const char* err;  // and of standard error
  } rows[] = {
      {{"--help"}, 0, "usage: brelvik ACTIVITY-LOG\n[^]*", ""},
      {{"/?"}, 0, "usage: brelvik ACTIVITY-LOG\n[^]*", ""},
      {{"--version"}, 0, "brelvik [0-9]+\\.[0-9]+\\.[0-9]+\n", ""},
      {{}, 2, "", "brelvik: no activity log named\nusage: brelvik ACTIVITY-LOG\n[^]*"},
      {{"   "}, 2, "", "brelvik: no activity log named\nusage: brelvik ACTIVITY-LOG\n[^]*"},
  };
  for (const Row& row : rows) {
    std::string what = row.args.empty() ? "(nothing)" : row.args[0];
    for (bool board : {true, false}) {  // in a board's directory, and in any other
      TempDir dir;
      if (board) {
        dir.Write("brelvik1.cfg", kSettings);
        dir.Write("brelvik2.cfg", kDoors);
        dir.Write("activity.log", kLog);
        dir.Write("plain.txt", "old plain");
      }
      ProgramResult result = RunProgram(dir.Path(), row.args);
      EXPECT_EQ(result.status, row.status) << what;
      EXPECT_TRUE(std::regex_match(result.out, std::regex(row.out))) << what << ": " << result.out;
      EXPECT_TRUE(std::regex_match(result.err, std::regex(row.err))) << what << ": " << result.err;
      if (board) {
        EXPECT_EQ(dir.Read("plain.txt"), "old plain") << what;
      }
      EXPECT_FALSE(dir.Exists("ansi.ans")) << what;
    }
  }
}

TEST(CommandLine, TheUsageSaysWhereTheManualIs) {
  ProgramResult result = RunProgram(fs::temp_directory_path(), {"--help"});
#if defined(_WIN32)
  EXPECT_NE(result.out.find("brelvik.html"), std::string::npos) << result.out;
#else
  EXPECT_NE(result.out.find("See man brelvik."), std::string::npos) << result.out;
#endif
}

TEST(CommandLine, AnythingElseIsTheLogsPath) {
  TempDir dir;
  dir.Write("brelvik1.cfg", kSettings);
  dir.Write("brelvik2.cfg", kDoors);
  dir.Write("--HELP", kLog);  // a log that happens to be called so
  ProgramResult result = RunProgram(dir.Path(), {"--HELP"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(dir.Exists("plain.txt"));
}

#if !defined(_WIN32)
const fs::path kProgram = BRELVIK_COMMAND;  // by name from a shell, under any emulator
testing::ProgramResult RunShell(const fs::path& dir, const std::string& command,
                                const std::string& path);
#endif

// What the log's messages advise, up to the log's name.
const std::string kLogAdvice =
    "the board may be writing it, so do not change it: give brelvik a converted copy each "
    "night, for example: sed 's/\\r*$/\\r/' ";
// A day of CR LF lines, then the night's LF ones: dates 09-28-92 to 09-29-92, door 1 twice
// and door 2 once once converted.
const std::string kMixedLog =
    "x\r\nConnected at 2400 bps on 09-28-92\r\nDOOR #: 1 executed\r\nDOOR #: 1 executed\n"
    "Connected at 2400 bps on 09-29-92\nDOOR #: 2 executed\n";

// What a warning of a UTF-8 settings file says to do on this host.
std::string Utf8Advice(const std::string& file) {
#if defined(_WIN32)
  return "save it as code page 437, for example in a Command Prompt with: powershell -NoProfile "
         "-Command \"[IO.File]::WriteAllText('" + file + "', [IO.File]::ReadAllText('" + file +
         "'), [Text.Encoding]::GetEncoding(437))\"";
#else
  static_cast<void>(file);
  return "make the file with iconv, as the README shows under \"Setting up a board\"";
#endif
}

// A sysop's own board, set up on Linux: files saved with Unix line ends fail with the fix
// and leave the old bulletins as they were; names the host has are read as they are;
// warnings change nothing; failures say what was looked up and why.
TEST(SysopBoard, UsualSetUps) {
  const std::string twice_log =
      "x\r\r\nConnected at 2400 bps on 09-28-92\r\r\nDOOR #: 1 executed\r\r\n";
  const std::string big_lf_log = std::string("x\n") + [] {
    std::string lines;
    while (lines.size() < 40'000) lines += "Connected at 2400 bps on 09-28-92\nDOOR #: 1 executed\n";
    return lines;
  }();
  struct Row {
    const char* what;
    std::string settings;
    std::string doors;
    std::vector<std::pair<std::string, std::string>> files;  // more files: name, bytes
    std::string log_name;  // DIR stands for the board's directory
    int status;
    std::string err;    // DIR stands for the board's directory
    std::string title;  // line 2 of the plain bulletin, when it is written
    std::string plain_at = "plain.txt";
    std::string before = "";     // a shell command run in the board first (POSIX only)
    std::string run_shell = "";  // a shell command that runs the program in place of log_name
    std::string first_row = "";  // line 6 of the plain bulletin, when it is written
  } rows[] = {
      {"door list saved with LF line ends", kSettings, "Trade Wars\nUsurper\n",
       {{"activity.log", kLog}}, "activity.log", 1,
       "brelvik: door list \"brelvik2.cfg\" in DIR: line 1 holds a line feed: lines that end in "
       "LF alone must end in CR LF; convert it with: sed -i 's/\\r*$/\\r/' brelvik2.cfg\n",
       ""},
      {"settings saved with LF line ends", "Test BBS\n\nplain.txt\nansi.ans\n", kDoors,
       {{"activity.log", kLog}}, "activity.log", 1,
       "brelvik: site settings file \"brelvik1.cfg\" in DIR: line 1 holds a line feed: lines that "
       "end in LF alone must end in CR LF; convert it with: sed -i 's/\\r*$/\\r/' brelvik1.cfg\n",
       ""},
      // Both at once, so that following the advice does not lead into the second refusal.
      {"both settings files saved with LF line ends", "Test BBS\n\nplain.txt\nansi.ans\n",
       "Trade Wars\r\r\nUsurper\n", {{"activity.log", kLog}}, "activity.log", 1,
       "brelvik: site settings file \"brelvik1.cfg\" in DIR: line 1 holds a line feed: lines that "
       "end in LF alone must end in CR LF; the door list \"brelvik2.cfg\" has the same fault "
       "(line 1 ends in CR CR LF); convert both with: sed -i 's/\\r*$/\\r/' brelvik1.cfg "
       "brelvik2.cfg\n",
       ""},
      {"one settings line that holds a line feed",
       "Test BBS\r\nSecond\nline\r\nplain.txt\r\nansi.ans\r\n", kDoors, {{"activity.log", kLog}},
       "activity.log", 1,
       "brelvik: site settings file \"brelvik1.cfg\" in DIR: line 2 holds a line feed: lines that "
       "end in LF alone must end in CR LF; convert it with: sed -i 's/\\r*$/\\r/' brelvik1.cfg\n",
       ""},
      {"log saved with LF line ends", kSettings, kDoors,
       {{"logs/activity.log", "x\nConnected at 2400 bps on 09-28-92\nDOOR #: 1 executed\n"}},
       "logs/activity.log", 1,
       "brelvik: activity log \"logs/activity.log\": line 1 holds a line feed: lines that end in "
       "LF alone must end in CR LF; " + kLogAdvice + "logs/activity.log | brelvik /dev/stdin\n",
       ""},
      {"a long log saved with LF line ends", kSettings, kDoors, {{"my log", big_lf_log}},
       "my log", 1,
       "brelvik: activity log \"my log\": line 1 holds a line feed: lines that end in LF alone "
       "must end in CR LF; " + kLogAdvice + "'my log' | brelvik /dev/stdin\n",
       ""},
      {"an option mistyped", kSettings, kDoors, {{"activity.log", kLog}}, "-h", 1,
       "brelvik: cannot open activity log \"-h\" (-H): No such file or directory (brelvik --help "
       "shows how to call it)\n",
       ""},
      // The board's software writes LF lines after the CR LF ones of the day before.
      {"LF lines appended after CR LF ones", kSettings, kDoors, {{"activity.log", kMixedLog}},
       "activity.log", 1,
       "brelvik: activity log \"activity.log\": line 4 holds a line feed: lines that end in LF "
       "alone must end in CR LF; " + kLogAdvice + "activity.log | brelvik /dev/stdin\n",
       ""},
      {"the advised copy of a log with LF lines", kSettings, kDoors, {{"activity.log", kMixedLog}},
       "", 0, "", "  Test BBS - Door Usage 09-28-92 to 09-29-92", "plain.txt", "",
       "sed 's/\\r*$/\\r/' activity.log | brelvik /dev/stdin >/dev/null",
       "  Trade Wars                   2      Usurper                      1"},
      {"site settings converted twice", "Test BBS\r\r\n\r\r\nplain.txt\r\r\nansi.ans\r\r\n", kDoors,
       {{"activity.log", kLog}}, "activity.log", 1,
       "brelvik: site settings file \"brelvik1.cfg\" in DIR: line 1 ends in CR CR LF, as after "
       "converting it twice: lines must end in CR LF once; convert it with: sed -i 's/\\r*$/\\r/' "
       "brelvik1.cfg\n",
       ""},
      {"door list converted twice", kSettings, "Trade Wars\r\r\nUsurper\r\r\n",
       {{"activity.log", kLog}}, "activity.log", 1,
       "brelvik: door list \"brelvik2.cfg\" in DIR: line 1 ends in CR CR LF, as after converting "
       "it twice: lines must end in CR LF once; convert it with: sed -i 's/\\r*$/\\r/' "
       "brelvik2.cfg\n",
       ""},
      {"the advised conversion run twice", "Test BBS\n\nplain.txt\nansi.ans\n",
       "Trade Wars\r\r\nUsurper\r\r\n", {{"activity.log", kLog}}, "activity.log", 0, "",
       "  Test BBS - Door Usage 09-28-92 to 09-28-92", "plain.txt",
       "sed -i 's/\\r*$/\\r/' brelvik1.cfg && sed -i 's/\\r*$/\\r/' brelvik2.cfg && "
       "sed -i 's/\\r*$/\\r/' brelvik1.cfg && sed -i 's/\\r*$/\\r/' brelvik2.cfg",
       "", "  Trade Wars                   1      Usurper                      0"},
      // A log converted to CR LF twice (every second line empty), or holding LF inside lines,
      // in which no connection line is examined: bulletins with no dates and next to no
      // counts would replace good ones.
      {"log converted twice", kSettings, kDoors,
       {{"logs/activity.log", twice_log}},
       "logs/activity.log", 1,
       "brelvik: activity log \"logs/activity.log\": no connection line was examined, as its "
       "lines end in CR CR LF, as after converting it twice, so every second line is empty; " +
           kLogAdvice + "logs/activity.log | brelvik /dev/stdin\n",
       ""},
      {"LF inside lines of a log with no connection line examined", kSettings, kDoors,
       {{"activity.log", "x\nConnected at 2400 bps on 09-28-92\r\nDOOR #: 1 executed\r\n"}},
       "activity.log", 1,
       "brelvik: activity log \"activity.log\": no connection line was examined, as some of its "
       "lines hold line feeds, which end no line; " +
           kLogAdvice + "activity.log | brelvik /dev/stdin\n",
       ""},
      {"the advised copy of a log converted twice", kSettings, kDoors,
       {{"activity.log", twice_log}},
       "", 0, "", "  Test BBS - Door Usage 09-28-92 to 09-28-92", "plain.txt", "",
       "sed 's/\\r*$/\\r/' activity.log | brelvik /dev/stdin >/dev/null",
       "  Trade Wars                   1      Usurper                      0"},
      {"CR LF log with no connection line examined", kSettings, kDoors,
       {{"activity.log", "Connected at 2400 bps on 09-28-92\r\nDOOR #: 1 executed\r\n"}},
       "activity.log", 0,
       "brelvik: warning: activity log \"activity.log\": no connection line was examined, so the "
       "bulletins show no dates (until the first date is found only lines 2, 4, 6 and so on are "
       "examined)\n",
       "  Test BBS - Door Usage  to "},
      {"names saved in UTF-8", "Troms\xc3\xb8 BBS\r\nSysop: \xc3\x85se\r\nplain.txt\r\nansi.ans\r\n",
       "Caf\xc3\xa9 Wars\r\nUsurper\r\nT\xc3\xa9l\xc3\xa9-Arena\r\n", {{"activity.log", kLog}},
       "activity.log", 0,
       "brelvik: warning: site settings file \"brelvik1.cfg\" in DIR: line 1 is UTF-8 text, but "
       "the bulletins are code page 437 and show other letters for it: " +
           Utf8Advice("brelvik1.cfg") +
           "\nbrelvik: warning: door list \"brelvik2.cfg\" in DIR: line 1 (and 1 more) is UTF-8 "
           "text, but the bulletins are code page 437 and show other letters for it: " +
           Utf8Advice("brelvik2.cfg") + "\n",
       "  Troms\xc3\xb8 BBS - Door Usage 09-28-92 to 09-28-92"},
  };
  for (const Row& row : rows) {
    TempDir dir;
    auto board = [&dir](std::string text) {
      const std::string here = fs::canonical(dir.Path()).string();
      for (std::size_t at; (at = text.find("DIR")) != std::string::npos;) text.replace(at, 3, here);
      return text;
    };
    dir.Write("brelvik1.cfg", board(row.settings));
    dir.Write("brelvik2.cfg", row.doors);
    for (const auto& [name, bytes] : row.files) {
      fs::create_directories((dir.Path() / name).parent_path());
      dir.Write(name, bytes);
    }
    dir.Write(row.plain_at, "old plain");
    dir.Write("ansi.ans", "old ansi");
#if defined(_WIN32)
    if (!row.before.empty() || !row.run_shell.empty()) continue;  // POSIX shell commands
    ProgramResult result = RunProgram(dir.Path(), {board(row.log_name)});
#else
    const std::string shell_path = kProgram.parent_path().string() + ":/usr/bin:/bin";
    if (!row.before.empty()) {
      ASSERT_EQ(RunShell(dir.Path(), row.before, shell_path).status, 0) << row.what;
    }
    ProgramResult result = row.run_shell.empty()
                               ? RunProgram(dir.Path(), {board(row.log_name)})
                               : RunShell(dir.Path(), row.run_shell, shell_path);
#endif
    EXPECT_EQ(result.status, row.status) << row.what;
#if defined(_WIN32)
    // Windows words its reasons and its advice in its own way.
    if (row.status == 0) {
      EXPECT_EQ(result.err, board(row.err)) << row.what;
    }
#else
    EXPECT_EQ(result.err, board(row.err)) << row.what;
#endif
    if (row.title.empty()) {
      EXPECT_EQ(dir.Read(row.plain_at), "old plain") << row.what;
      EXPECT_EQ(dir.Read("ansi.ans"), "old ansi") << row.what;
    } else {
      EXPECT_EQ(LineOf(dir.Read(row.plain_at), 2), row.title) << row.what;
      if (!row.first_row.empty()) {
        EXPECT_EQ(LineOf(dir.Read(row.plain_at), 6).substr(0, row.first_row.size()), row.first_row)
            << row.what;
      }
    }
  }
}

// Text of one byte a character (code page 437 or Latin-1 letters) in UTF-16 LE.
std::string Utf16Le(const std::string& text) {
  std::string out;
  for (char c : text) out.append({c, '\0'});
  return out;
}

// A sysop's Notepad offers UTF-16 ("Unicode"), UTF-8 with and without a byte-order mark,
// and "ANSI": the marked ones are refused before anything is written, naming what they
// are and how to save code page 437 here; UTF-8 without a mark is warned of; code page
// 437 runs. On POSIX the advised command is run and the board then works.
TEST(SysopBoard, SettingsInTheEncodingsAnEditorOffers) {
  const std::string site = "Caf\xc3\xa9 BBS\r\n\r\nplain.txt\r\nansi.ans\r\n";  // in UTF-8
  // The one command Windows PowerShell runs for every encoding; iconv is told the encoding.
#if defined(_WIN32)
  auto advice = [](const std::string& file) { return Utf8Advice(file); };
#else
  auto advice = [](const std::string& file, const std::string& from) {
    const std::string copy = file.substr(0, file.find('.')) + ".tmp";
    return "save it as code page 437, for example with: iconv -f " + from + " -t CP437//TRANSLIT " +
           file + " >" + copy + " && sed 's/\\r*$/\\r/' " + copy + " >" + file + " && rm " + copy;
  };
#endif
  const std::string utf8_advice = Utf8Advice("brelvik1.cfg");
  struct Row {
    const char* what;
    std::string settings;
    std::string doors;
    int status;
    std::string err;  // DIR stands for the board's directory
    std::string title;  // line 2 of the plain bulletin, when it is written
  } rows[] = {
      {"site settings in UTF-16 LE with a byte-order mark",
       "\xff\xfe" + Utf16Le("Caf\xe9 BBS\r\n\r\nplain.txt\r\nansi.ans\r\n"),
       kDoors, 1,
       "brelvik: site settings file \"brelvik1.cfg\" in DIR: it begins with a byte-order mark: "
       "it is UTF-16 LE text, not code page 437; " +
#if defined(_WIN32)
           advice("brelvik1.cfg") +
#else
           advice("brelvik1.cfg", "UTF-16") +
#endif
           "\n",
       ""},
      {"a door list in UTF-8 with a byte-order mark", kSettings,
       "\xef\xbb\xbf" "Caf\xc3\xa9 Wars\r\nUsurper\r\n", 1,
       "brelvik: door list \"brelvik2.cfg\" in DIR: it begins with a byte-order mark: it is "
       "UTF-8 text, not code page 437; " +
#if defined(_WIN32)
           advice("brelvik2.cfg") +
#else
           advice("brelvik2.cfg", "UTF-8") +
#endif
           "\n",
       ""},
      {"site settings in UTF-8 without a mark", site, kDoors, 0,
       "brelvik: warning: site settings file \"brelvik1.cfg\" in DIR: line 1 is UTF-8 text, but "
       "the bulletins are code page 437 and show other letters for it: " + utf8_advice + "\n",
       "  Caf\xc3\xa9 BBS - Door Usage 09-28-92 to 09-28-92"},
      {"site settings in code page 437", "Caf\x82 BBS\r\n\r\nplain.txt\r\nansi.ans\r\n", kDoors, 0,
       "", "  Caf\x82 BBS - Door Usage 09-28-92 to 09-28-92"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TempDir dir;
    const std::string here = fs::canonical(dir.Path()).string();
    dir.Write("brelvik1.cfg", row.settings);
    dir.Write("brelvik2.cfg", row.doors);
    dir.Write("activity.log", kLog);
    dir.Write("plain.txt", "old plain");
    ProgramResult result = RunProgram(dir.Path(), {"activity.log"});
    EXPECT_EQ(result.status, row.status);
    std::string err = row.err;
    for (std::size_t at; (at = err.find("DIR")) != std::string::npos;) err.replace(at, 3, here);
    EXPECT_EQ(result.err, err);
    if (row.title.empty()) {
      EXPECT_EQ(dir.Read("plain.txt"), "old plain");
      EXPECT_FALSE(dir.Exists("ansi.ans"));
#if !defined(_WIN32)
      // The advice, pasted: the board then runs with the letters in code page 437.
      const std::size_t with = result.err.find("with: ");
      ASSERT_NE(with, std::string::npos);
      const std::string command = result.err.substr(with + 6, result.err.size() - with - 7);
      ASSERT_EQ(RunShell(dir.Path(), command, "/usr/bin:/bin").status, 0) << command;
      ProgramResult again = RunProgram(dir.Path(), {"activity.log"});
      EXPECT_EQ(again.status, 0) << again.err;
      EXPECT_EQ(again.err, "");
      const std::string plain = dir.Read("plain.txt");
      EXPECT_NE(plain.find("Caf\x82 "), std::string::npos) << LineOf(plain, 2) << LineOf(plain, 6);
      EXPECT_EQ(dir.Read("brelvik1.cfg").substr(0, 4), row.doors == kDoors ? "Caf\x82" : "Test");
      EXPECT_EQ(dir.Read("brelvik2.cfg").substr(0, 4), row.doors == kDoors ? "Trad" : "Caf\x82");
#endif
    } else {
      EXPECT_EQ(LineOf(dir.Read("plain.txt"), 2), row.title);
    }
  }
}

#if !defined(_WIN32)

// Under a terminal the options send no escape sequence: no clear, no colour.
TEST(CommandLine, OptionsLeaveTheTerminalAlone) {
  for (const char* option : {"--help", "--version"}) {
    TempDir dir;
    testing::ProgramOnTerminal program(dir.Path(), {option}, /*input_terminal=*/true);
    EXPECT_EQ(program.Wait(), 0) << option;
    const std::string& screen = program.Shown();
    EXPECT_NE(screen.find("brelvik"), std::string::npos) << option;
    EXPECT_EQ(screen.find('\x1b'), std::string::npos) << option << ": " << screen;
  }
}

// --- The documents' own examples ---------------------------------------------------

const fs::path kSource = BRELVIK_SOURCE_DIR;

std::string WithCrLf(const std::string& lf_text) {
  std::string out;
  for (char c : lf_text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// The fenced block of a Markdown text that holds `text`, its lines ending in LF.
std::string FencedBlock(const std::string& markdown, const std::string& text) {
  std::size_t at = markdown.find(text);
  if (at == std::string::npos) return "";
  std::size_t open = markdown.rfind("```", at);
  std::size_t start = markdown.find('\n', open) + 1;
  return markdown.substr(start, markdown.find("```", at) - start);
}

struct Example {
  std::string where;
  std::string command;  // a shell command line, or a whole script
};

// The commands a reader would paste: the README's indented code lines and its `sh`
// block, the manual page's EXAMPLES.
std::vector<Example> DocumentExamples() {
  std::vector<Example> examples;
  std::string readme = testing::ReadFile(kSource / "README.md");
  bool fenced = false;
  std::string script;
  std::size_t start = 0;
  while (start < readme.size()) {
    std::size_t end = readme.find('\n', start);
    std::string line = readme.substr(start, end - start);
    start = end + 1;
    if (line.rfind("```", 0) == 0) {
      if (fenced && !script.empty()) examples.push_back({"README script", script});
      fenced = !fenced;
      script = line == "```sh" ? "\n" : "";
      continue;
    }
    if (fenced && !script.empty()) script += line + "\n";
    if (!fenced && line.rfind("    ", 0) == 0) examples.push_back({"README", line.substr(4)});
  }
  std::string manual = testing::ReadFile(kSource / "docs" / "brelvik.1");
  // The Windows program's blocks are its page's (the archive's HTML), not this host's.
  const std::string windows_block = ".if \\nW \\{\\\n";
  for (std::size_t at; (at = manual.find(windows_block)) != std::string::npos;) {
    manual.erase(at, manual.find("\n.\\}\n", at) + 4 - at);
  }
  std::size_t section = manual.find(".SH EXAMPLES");
  std::string text = manual.substr(section, manual.find(".SH ", section + 1) - section);
  for (std::size_t ex = text.find(".EX\n"); ex != std::string::npos;
       ex = text.find(".EX\n", ex + 1)) {
    std::string line = text.substr(ex + 4, text.find("\n.EE", ex) - ex - 4);
    // The roff escapes of a minus and a backslash, as the page shows them.
    line = std::regex_replace(line, std::regex(R"(\\-)"), "-");
    line = std::regex_replace(line, std::regex(R"(\\e)"), "\\");
    examples.push_back({"manual", line});
  }
  return examples;
}

// `command` run by sh in `dir` with nothing in its environment but PATH, as cron runs it.
ProgramResult RunShell(const fs::path& dir, const std::string& command, const std::string& path) {
  std::string path_variable = "PATH=" + path;
  std::string home = "HOME=" + dir.string();
  char* env[] = {path_variable.data(), home.data(), nullptr};
  return testing::RunChild(dir, [&] {
    ::execle("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr), env);
  });
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

void CopyExampleBoard(const fs::path& to) {
  fs::create_directories(to);
  for (const char* file : {"brelvik1.cfg", "brelvik2.cfg", "activity.log"}) {
    fs::copy_file(kSource / "examples" / "board" / file, to / file);
  }
}

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.rfind(prefix, 0) == 0;
}

// Every command of the README and the manual, pasted into a shell in a board of its own.
// Those that install, need the network or Windows are run by CI or not at all.
TEST(Documents, EveryExampleCommandWorksAsWritten) {
  const std::string cron_path = "/usr/bin:/bin";
  const std::string shell_path = kProgram.parent_path().string() + ":" + cron_path;
  int checked = 0;
  for (const Example& example : DocumentExamples()) {
    const std::string& line = example.command;
    SCOPED_TRACE(example.where + ": " + line);
    if (StartsWith(line, "sudo ") || StartsWith(line, "cmake ") || StartsWith(line, "(cd build/") ||
        StartsWith(line, "cd /d ") || StartsWith(line, "brelvik C:\\") ||
        StartsWith(line, "if errorlevel") || StartsWith(line, "wine ") ||
        StartsWith(line, "schtasks ") || StartsWith(line, "powershell ") ||
        StartsWith(line, "brelvik \"C:\\") ||
        line == "brelvik ACTIVITY-LOG") {
      continue;  // installs, builds, or is for Windows
    }
    ++checked;
    TempDir dir;
    const fs::path board = dir.Path() / "bbs";
    // The PATH of a script or a cron line finds the program built here first.
    std::string command = Replace(line, "PATH=/usr/local/bin:", "PATH=" + kProgram.parent_path().string() + ":");
    command = Replace(command, "/srv/bbs", board.string());
    // The drop to the board's user is the examples' test (e2e/examples_test.cpp); here the
    // command runs as whoever runs the tests.
    command = Replace(command, "/sbin/runuser -u bbs -- ", "");
    std::string path = shell_path;
    if (std::regex_search(command, std::regex(R"(^\d+ \d+ \* \* \* )"))) {
      command = std::regex_replace(command, std::regex(R"(^\d+ \d+ \* \* \* )"), "");
      path = cron_path;  // cron's own
    }
    if (StartsWith(line, "sed -i ")) {
      fs::create_directories(board);
      testing::WriteFile(board / "brelvik1.cfg", "Test BBS\n\nplain.txt\nansi.ans\n");
      testing::WriteFile(board / "brelvik2.cfg", "Trade Wars\nUsurper\n");
      testing::WriteFile(board / "activity.log", kLog);
      ASSERT_EQ(RunShell(board, command, path).status, 0);
      ASSERT_EQ(RunShell(board, command, path).status, 0) << "safe to run twice";
      ProgramResult run = RunProgram(board, {"activity.log"});
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(run.err, "");
      EXPECT_EQ(testing::ReadFile(board / "brelvik1.cfg"), kSettings);
    } else if (StartsWith(line, "LC_ALL=C.UTF-8 iconv -f UTF-8 -t CP437//TRANSLIT ")) {
      // The door list or the site settings from a UTF-8 file, in the C locale of a fresh
      // machine (the shell's environment has no locale): letters code page 437 lacks are
      // spelled with the nearest it has; input that is not UTF-8 stops the command with a
      // failure and leaves the board's file as it was.
      const bool doors = line.find("doors-utf8.txt") != std::string::npos;
      const std::string source = doors ? "doors-utf8.txt" : "site-utf8.txt";
      const std::string target = doors ? "brelvik2.cfg" : "brelvik1.cfg";
      fs::create_directories(board);
      testing::WriteFile(board / "brelvik1.cfg", kSettings);
      testing::WriteFile(board / "brelvik2.cfg", kDoors);
      testing::WriteFile(board / "activity.log", kLog);
      testing::WriteFile(board / source, "Not \xff UTF-8\n");
      ProgramResult failed = RunShell(board, command, path);
      EXPECT_NE(failed.status, 0);
      EXPECT_NE(failed.err, "");
      EXPECT_EQ(testing::ReadFile(board / target), doors ? kDoors : kSettings);
      // Saved on Linux (LF) or on Windows (CR LF): CR LF lines either way.
      for (const char* end : {"\n", "\r\n"}) {
        testing::WriteFile(board / source, Replace(doors ? "Caf\xc3\xa9 Wars\n\xc3\x98rland\n"
                                                         : "\xc3\x98rland BBS\n\nplain.txt\nansi.ans\n",
                                                   "\n", end));
        ASSERT_EQ(RunShell(board, command, path).status, 0);
        ProgramResult run = RunProgram(board, {"activity.log"});
        EXPECT_EQ(run.err, "");
        std::string plain = testing::ReadFile(board / "plain.txt");
        if (doors) {
          EXPECT_EQ(testing::ReadFile(board / "brelvik2.cfg"), "Caf\x82 Wars\r\nOrland\r\n");
          EXPECT_EQ(LineOf(plain, 6).substr(0, 12), "  Caf\x82 Wars ");
        } else {
          EXPECT_EQ(LineOf(plain, 2), "  Orland BBS - Door Usage 09-28-92 to 09-28-92");
        }
        EXPECT_FALSE(fs::exists(board / (target.substr(0, 8) + ".tmp")));
      }
      // Without the locale it sets, iconv writes the '?' that the README explains.
      ASSERT_EQ(RunShell(board, command.substr(std::string("LC_ALL=C.UTF-8 ").size()), path).status, 0);
      const std::string unlettered = testing::ReadFile(board / target);
      EXPECT_EQ(doors ? unlettered : unlettered.substr(0, 12),
                doors ? "Caf\x82 Wars\r\n?rland\r\n" : "?rland BBS\r\n");
    } else if (StartsWith(line, "iconv -f CP437 -t UTF-8 ")) {
      CopyExampleBoard(board);
      ASSERT_EQ(RunProgram(board, {"activity.log"}).status, 0);
      ProgramResult shown = RunShell(board, command, path);
      EXPECT_EQ(shown.status, 0) << shown.err;
      EXPECT_NE(shown.out.find("\x1b["), std::string::npos) << "the colours";
      EXPECT_NE(shown.out.find("\xe2\x94\x8c"), std::string::npos) << "the frame, U+250C";
    } else if (StartsWith(line, "cp -r ")) {
      command = Replace(command, "/usr/share/doc/brelvik/examples/board",
                        (kSource / "examples" / "board").string());
      command = Replace(command, "/tmp/board", (dir.Path() / "board").string());
      ProgramResult run = RunShell(dir.Path(), command, path);
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(testing::ReadFile(dir.Path() / "board" / "doors.txt"),
                testing::ReadFile(kSource / "examples" / "board" / "doors.txt"));
    } else if (line.find("activity.log.1") != std::string::npos ||
               line.find("$(ls -rv logs/activity.log.*)") != std::string::npos) {
      // logrotate's old log, beside a newer one that must not be the one read.
      CopyExampleBoard(board);
      fs::create_directories(board / "logs");
      fs::rename(board / "activity.log", board / "logs" / "activity.log.1");
      testing::WriteFile(board / "logs" / "activity.log", kLog);
      ProgramResult run = RunShell(dir.Path(), command, path);
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(run.err, "");
      EXPECT_EQ(testing::ReadFile(board / "doors.ans"),
                testing::ReadFile(kSource / "examples" / "board" / "doors.ans"));
    } else if (line.find("logs/node1.log logs/node2.log") != std::string::npos) {
      // Two nodes' logs of the same days: the counts add up, the dates follow the file.
      CopyExampleBoard(board);
      fs::create_directories(board / "logs");
      testing::WriteFile(board / "logs" / "node1.log", kLog);
      testing::WriteFile(board / "logs" / "node2.log",
                         "Connected at 2400 bps on 09-27-92\r\nDOOR #: 1 executed\r\n");
      ProgramResult run = RunShell(dir.Path(), command, path);
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(run.err, "");
      std::string plain = testing::ReadFile(board / "doors.txt");
      EXPECT_EQ(LineOf(plain, 2), "  The Lighthouse BBS - Door Usage 09-28-92 to 09-27-92");
      EXPECT_EQ(LineOf(plain, 6).substr(0, 34), "  Legend of the Red Dragon     2  ");
    } else if (StartsWith(line, "try=$(mktemp -d) ")) {
      // New settings tried on copies in a directory of their own: the live bulletins,
      // named by absolute paths, stay.
      fs::create_directories(dir.Path() / "tmp");
      command = "TMPDIR='" + (dir.Path() / "tmp").string() + "' && export TMPDIR && " + command;
      CopyExampleBoard(board);
      fs::create_directories(board / "logs");
      fs::rename(board / "activity.log", board / "logs" / "activity.log");
      testing::WriteFile(board / "brelvik1.cfg", "The Lighthouse BBS\r\nSysop\r\n" +
                                                     (board / "doors.txt").string() + "\r\n" +
                                                     (board / "doors.ans").string() + "\r\n");
      testing::WriteFile(board / "doors.txt", "live plain");
      testing::WriteFile(board / "doors.ans", "live ansi");
      ProgramResult run = RunShell(dir.Path(), command, path);
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_NE(run.out.find("\x1b["), std::string::npos) << "the ANSI bulletin shown";
      EXPECT_EQ(testing::ReadFile(board / "doors.txt"), "live plain");
      EXPECT_EQ(testing::ReadFile(board / "doors.ans"), "live ansi");
      std::vector<fs::path> made;
      for (const auto& entry : fs::directory_iterator(dir.Path() / "tmp")) made.push_back(entry.path());
      ASSERT_EQ(made.size(), 1u) << "one new directory";
      EXPECT_EQ(fs::status(made[0]).permissions() & fs::perms::all, fs::perms::owner_all);
      EXPECT_EQ(testing::ReadFile(made[0] / "doors.ans"),
                testing::ReadFile(kSource / "examples" / "board" / "doors.ans"));
    } else if (StartsWith(line, "xargs ")) {
      // The list kept at install time, in the home directory; sudo is not ours to run.
      command = Replace(command, "sudo ", "");
      fs::create_directories(dir.Path() / "usr-local" / "bin");
      const fs::path installed[] = {dir.Path() / "usr-local" / "bin" / "brelvik",
                                    dir.Path() / "usr-local" / "brelvik.1.gz"};
      std::string list;
      for (const fs::path& file : installed) {
        testing::WriteFile(file, "x");
        list += file.string() + "\n";
      }
      testing::WriteFile(dir.Path() / "brelvik-installed-files.txt", list);
      testing::WriteFile(dir.Path() / "usr-local" / "other", "x");
      ProgramResult run = RunShell(dir.Path(), command, path);
      EXPECT_EQ(run.status, 0) << run.err;
      for (const fs::path& file : installed) EXPECT_FALSE(fs::exists(file)) << file;
      EXPECT_TRUE(fs::exists(dir.Path() / "usr-local" / "other"));
    } else if (example.where != "README script" &&
               line.find("sed 's/\\r*$/\\r/' logs/activity.log") != std::string::npos) {
      // A board whose software writes LF logs, read through a converted copy.
      CopyExampleBoard(board);
      fs::create_directories(board / "logs");
      testing::WriteFile(board / "logs" / "activity.log",
                         Replace(testing::ReadFile(board / "activity.log"), "\r", ""));
      fs::remove(board / "activity.log");
      ProgramResult run = RunShell(dir.Path(), command, path);
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(run.err, "");
      EXPECT_EQ(testing::ReadFile(board / "doors.ans"),
                testing::ReadFile(kSource / "examples" / "board" / "doors.ans"));
    } else if (command.find("brelvik") != std::string::npos &&
               line.find("/srv/bbs") != std::string::npos) {
      CopyExampleBoard(board);
      fs::create_directories(board / "logs");
      fs::rename(board / "activity.log", board / "logs" / "activity.log");
      ProgramResult run = RunShell(dir.Path(), command, path);
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(run.out, "");
      EXPECT_EQ(run.err, "");
      EXPECT_EQ(testing::ReadFile(board / "doors.ans"),
                testing::ReadFile(kSource / "examples" / "board" / "doors.ans"));
    } else {
      ADD_FAILURE() << "a command this test does not know: say how to check it";
    }
  }
  EXPECT_GE(checked, 15) << "the examples were not found";
}

// The README's settings, door list and log, saved with CR LF line ends, give what the
// README says they give; without the log's first line they give nothing.
TEST(Documents, TheReadmesBoardGivesItsTitle) {
  std::string readme = testing::ReadFile(kSource / "README.md");
  std::string settings = FencedBlock(readme, "Sysop: Marta Voss");
  std::string doors = FencedBlock(readme, "Trade Wars 2002\n");
  std::string log = FencedBlock(readme, "DOOR #: 1 executed");
  ASSERT_NE(log, "");
  const std::string title = "The Lighthouse BBS - Door Usage 12-17-98 to 12-17-98";
  ASSERT_NE(readme.find("`" + title + "`"), std::string::npos) << "the README names the title";
  for (bool whole : {true, false}) {
    TempDir dir;
    dir.Write("brelvik1.cfg", WithCrLf(settings));
    dir.Write("brelvik2.cfg", WithCrLf(doors));
    dir.Write("activity.log", WithCrLf(whole ? log : log.substr(log.find('\n') + 1)));
    ProgramResult result = RunProgram(dir.Path(), {"activity.log"});
    ASSERT_EQ(result.status, 0) << result.err;
    std::string plain = dir.Read("doors.txt");
    if (whole) {
      EXPECT_EQ(result.err, "");
      EXPECT_EQ(LineOf(plain, 2), "  " + title);
      EXPECT_EQ(LineOf(plain, 6).substr(0, 34), "  Legend of the Red Dragon     1  ");
    } else {
      EXPECT_NE(result.err.find("no connection line was examined"), std::string::npos);
      EXPECT_EQ(LineOf(plain, 2), "  The Lighthouse BBS - Door Usage  to ");
      EXPECT_EQ(LineOf(plain, 6).substr(0, 34), "  Legend of the Red Dragon     0  ");
    }
  }
}

// The README explains the example board's title by its log's first call.
#if !defined(_WIN32)
// The manual as man shows it: a roff macro that alternates fonts leaves a stray bracket
// that the source does not show, so every paragraph's brackets are checked as rendered.
TEST(Documents, TheRenderedManualHasNoStrayBracket) {
  const fs::path groff = "/usr/bin/groff";
  if (!fs::exists(groff)) GTEST_SKIP() << "no " << groff << " (package groff-base)";
  const std::string manual = (kSource / "docs" / "brelvik.1").string();
  ProgramResult shown = testing::RunChild(kSource, [&] {
    char locale[] = "LC_ALL=C.UTF-8";
    char path[] = "PATH=/usr/bin:/bin";
    char* env[] = {locale, path, nullptr};
    ::execle(groff.c_str(), "groff", "-man", "-Tutf8", "-P-cbou", "-rLL=200n", "-rHY=0",
             manual.c_str(), static_cast<char*>(nullptr), env);
  });
  ASSERT_EQ(shown.status, 0) << shown.err;
  // The words as read, whatever the line breaks and the justification (no hyphens: -rHY=0).
  const std::string words = std::regex_replace(shown.out, std::regex(R"([ \n]+)"), " ");
  ASSERT_NE(words.find("(.NAME.brelvik- and 16 lowercase hex digits) when"), std::string::npos)
      << shown.out;
  std::size_t start = 0;
  while (start < shown.out.size()) {
    std::size_t end = shown.out.find("\n\n", start);
    if (end == std::string::npos) end = shown.out.size();
    const std::string paragraph = shown.out.substr(start, end - start);
    int depth = 0;
    for (char c : paragraph) {
      depth += c == '(' ? 1 : c == ')' ? -1 : 0;
      if (depth < 0) break;
    }
    EXPECT_EQ(depth, 0) << paragraph;
    start = end + 2;
  }
}
#endif

TEST(Documents, TheExampleBoardsFirstCallIsOnLine3) {
  std::string log = testing::ReadFile(kSource / "examples" / "board" / "activity.log");
  EXPECT_NE(LineOf(log, 3).find("bps on 11-22-98"), std::string::npos) << LineOf(log, 3);
  EXPECT_NE(LineOf(log, 12).find("bps on 12-17-98"), std::string::npos);
  std::string plain = testing::ReadFile(kSource / "examples" / "board" / "doors.txt");
  EXPECT_EQ(LineOf(plain, 2).substr(0, 45), "  The Lighthouse BBS - Door Usage 12-17-98 to");
}

#endif  // !_WIN32

}  // namespace
}  // namespace brelvik
