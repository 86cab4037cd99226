#include "run/run_sequence.h"

#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "bulletin/ansi_bulletin.h"
#include "bulletin/plain_bulletin.h"
#include "bulletin/usage_cells.h"
#include "config/door_table.h"
#include "config/site_settings.h"
#include "run/command_tail.h"
#include "run/run_files.h"
#include "scan/activity_log_scanner.h"
#include "board/board.h"
#include "text/failure.h"
#include "board/file_names.h"
#include "text/interrupt.h"
#include "text/text.h"

namespace brelvik {

namespace {

// Everything one run reads and writes; each phase is handed its part.
struct RunState {
  RunState(FileSystem& disk, std::string_view log_typed) : file(disk, warnings, log_typed) {}
  SiteSettings settings;
  DoorTable doors;
  DateRange dates;
  // Shown once the run has ended, so that they do not land among the progress lines.
  Warnings warnings;
  RunFiles file;
};

// Settings lines shown in the bulletins that an editor saved in UTF-8: one warning a
// file, naming the first such line. `line(k)` is line k as read.
template <class Line>
void NoteUtf8(const LineReader& reader, std::size_t lines, Line&& line, Warnings& warnings) {
  std::size_t first = 0;
  std::size_t more = 0;
  for (std::size_t k = 1; k <= lines; ++k) {
    if (!LooksLikeUtf8(line(k))) continue;
    if (first == 0) {
      first = k;
    } else {
      ++more;
    }
  }
  if (first == 0) return;
  std::string which = "line " + std::to_string(first);
  if (more > 0) which += " (and " + std::to_string(more) + " more)";
  warnings.push_back(reader.Description() + ": " + which +
                     " is UTF-8 text, but the bulletins are code page 437 and show other "
                     "letters for it: " +
                     HostCodePageAdvice(reader.HostPath(), TextEncoding::kUtf8));
}

// The site settings' line ends failed: when the door list, read as the run would read
// it, fails the same way, the sysop converts both at once rather than meeting the second
// refusal after following the first.
LineEndFailure WithTheDoorList(RunFiles& file, const LineEndFailure& site) {
  try {
    LineReader& list = file.OpenSettings(kDoorListFile, "door list");
    DoorTable doors;
    ReadDoorList(list, doors);
    file.Close();
  } catch (const LineEndFailure& list) {
    file.Close();
    std::vector<std::string> paths = site.Paths();
    paths.insert(paths.end(), list.Paths().begin(), list.Paths().end());
    return LineEndFailure(std::string(site.what()) + "; the door list \"" +
                              std::string(kDoorListFile) + "\" has the same fault (" +
                              list.Fault() + ")",
                          site.Fault(), std::move(paths), site.File());
  } catch (const Failure&) {
    // Not to be read (missing, or another user's as root): only the first is told.
    file.Abandon();
  }
  return site;
}

void Report(ConsoleHost& host, std::string_view message) {
  host.WriteError("brelvik: " + std::string(message) + "\n");
}

// Gives up what is open on the way out: a bulletin not finished keeps its old file. A
// failure here comes on top of the one that ended the run; it is reported, and the
// run's status stays a failure.
bool AbandonAfterStop(RunFiles& file, ConsoleHost& host) {
  try {
    file.Abandon();
    return true;
  } catch (const std::exception& failure) {
    Report(host, failure.what());
    return false;
  }
}

// The run's phases in the order of their effects: each file is opened, its progress
// line shown, its lines read or written, and it is closed.
void RunPhases(std::string_view command_tail, ProgressConsole& console, RunState& state) {
  RunFiles& file = state.file;
  console.ClearScreen();
  CheckInterrupt();
  LineReader& settings = file.OpenSettings(kSiteSettingsFile, "site settings file");
  try {
    ReadSiteSettings(settings, state.settings);
  } catch (const LineEndFailure& failure) {
    file.Close();
    throw WithTheDoorList(file, failure);
  }
  // The board's name is shown; the paths are the host's, which may well be UTF-8.
  NoteUtf8(settings, 1, [&](std::size_t) { return state.settings.system_name; }, state.warnings);
  file.Close();
  CheckInterrupt();
  // Nothing more is read, and nothing written, for a bulletin that would be refused.
  file.RefuseAhead(LogNameAsTyped(command_tail), state.settings.plain_bulletin_path,
                       state.settings.ansi_bulletin_path);
  LineReader& door_list = file.OpenSettings(kDoorListFile, "door list");
  ReadDoorList(door_list, state.doors);
  NoteUtf8(door_list, std::min<std::size_t>(door_list.LineNumber(), kDoorCount),
           [&](std::size_t k) { return state.doors.Door(static_cast<int>(k)).name; },
           state.warnings);
  file.Close();
  CheckInterrupt();
  // The host's names come first, so the log is looked up as typed, before the capitals.
  LineReader& log = file.OpenLog(LogNameAsTyped(command_tail));
  CheckInterrupt();
  console.ShowProgressLine(1, kWhite, kBlack, kBanner);
  console.ShowProgressLine(5, kLightRed, kBlack, kAnalyzing);
  CheckInterrupt();
  ActivityLogScanner(log, state.doors, state.dates);  // fails for line ends gone wrong
  if (!state.dates.first_date_found) {
    std::string warning = log.Description() +
                          ": no connection line was examined, so the bulletins show no dates "
                          "(until the first date is found only lines 2, 4, 6 and so on are "
                          "examined)";
    state.warnings.push_back(warning);
  }
  file.Close();
  CheckInterrupt();
  LineWriter& plain = file.CreateOutput(state.settings.plain_bulletin_path, "plain bulletin");
  FillUsageCells(state.doors);
  console.ShowProgressLine(9, kLightGrey, kBlack, kPlainProgress);
  WritePlainBulletin(plain, state.settings, state.doors, state.dates);
  file.Close();
  CheckInterrupt();
  LineWriter& ansi = file.CreateOutput(state.settings.ansi_bulletin_path, "ANSI bulletin");
  console.ShowProgressLine(10, kLightBlue, kBlack, kAnsiProgress);
  WriteAnsiBulletin(ansi, state.settings, state.doors, state.dates);
  file.Close();
  CheckInterrupt();  // a stop while the last bulletin went to disk is still a stop
}

void ReportWarnings(ConsoleHost& host, const RunState& state) {
  for (const std::string& warning : state.warnings) Report(host, "warning: " + warning);
}

// What the sysop reads: a file saved with Unix line ends says how to convert it here.
std::string MessageOf(const Failure& failure) {
  std::string message = failure.what();
  if (const auto* line_ends = dynamic_cast<const LineEndFailure*>(&failure)) {
    message += "; " + HostLineEndAdvice(line_ends->Paths(), line_ends->File());
  }
  if (const auto* encoding = dynamic_cast<const EncodingFailure*>(&failure)) {
    message += "; " + HostCodePageAdvice(encoding->Path(), encoding->Encoding());
  }
  return message;
}

}  // namespace

int RunSequence(std::string_view command_tail, ConsoleHost& host, FileSystem& files) {
  // Help, the version and an empty command line touch neither the screen nor a file.
  switch (ReadCommandTail(command_tail)) {
    case TailRequest::kHelp:
      host.WriteOut(UsageText());
      return 0;
    case TailRequest::kVersion:
      host.WriteOut(VersionText());
      return 0;
    case TailRequest::kNoLog:
      host.WriteError("brelvik: no activity log named\n" + std::string(UsageText()));
      return 2;
    case TailRequest::kRun:
      break;
  }
  ProgressConsole console(host);
  RunState state(files, LogNameAsTyped(command_tail));
  try {
    try {
      RunPhases(command_tail, console, state);
    } catch (const std::bad_alloc&) {
      throw Failure("out of memory");
    } catch (const Failure&) {
      throw;
    } catch (const Interrupted&) {
      throw;
    } catch (const std::exception& error) {
      // Nothing else should escape a phase; if it does, it is still a failed run.
      throw Failure(error.what());
    }
  } catch (const Failure& failure) {
    AbandonAfterStop(state.file, host);
    console.ResetAttributes();
    ReportWarnings(host, state);
    Report(host, MessageOf(failure));
    return 1;
  } catch (const Interrupted& stop) {
    // The file first: a console that takes nothing (a full pipe) must not keep a
    // half-written bulletin's temporary file waiting.
    bool closed = AbandonAfterStop(state.file, host);
    console.ShowBreak();
    int signal = stop.Signal();
    if (signal == kCtrlC && host.InIsTerminal() && host.OutIsTerminal()) {
      console.StartNewLine();
      host.WriteOut("Hit any key to return to system");
      // SIGTERM or SIGHUP during the wait ends it, and the run with their status.
      if (int ended = host.WaitForKey(); ended != 0) signal = ended;
      console.StartNewLine();
    }
    console.ResetAttributes();
    ReportWarnings(host, state);
    return closed ? 128 + signal : 1;
  }
  console.ResetAttributes();
  ReportWarnings(host, state);
  return 0;
}

}  // namespace brelvik
