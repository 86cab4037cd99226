#include "run/run_sequence.h"

#include <new>
#include <string>

#include "bulletin/ansi_bulletin.h"
#include "bulletin/plain_bulletin.h"
#include "config/door_table.h"
#include "config/site_settings.h"
#include "run/command_tail.h"
#include "run/failure.h"
#include "run/host.h"
#include "run/interrupt.h"
#include "run/open_file.h"
#include "scan/activity_log_scanner.h"

namespace brelvik {

namespace {

// Everything one run reads and writes; each phase is handed its part.
struct RunState {
  SiteSettings settings;
  DoorTable doors;
  DateRange dates;
  OpenFile file;
};

void Report(ConsoleHost& host, std::string_view message) {
  host.WriteError("brelvik: " + std::string(message) + "\n");
}

// Closes what is open on the way out. A failure here comes on top of the one that
// ended the run; it is reported, and the run's status stays a failure.
bool CloseAfterStop(OpenFile& file, ConsoleHost& host) {
  try {
    file.Close();
    return true;
  } catch (const Failure& failure) {
    Report(host, failure.what());
    return false;
  }
}

}  // namespace

int RunSequence(std::string_view command_tail, ConsoleHost& host) {
  PrepareHost();

  ProgressConsole console(host);
  RunState state;
  try {
    try {
      console.ClearScreen();
      CheckInterrupt();
      ReadSiteSettings(state.file, state.settings);
      CheckInterrupt();
      ReadDoorList(state.file, state.doors);
      CheckInterrupt();
      std::string log_path = FormLogPath(command_tail);
      if (log_path.empty()) throw Failure("no activity log named\n" + std::string(kUsage), 2);
      state.file.OpenReader(log_path, "activity log");
      CheckInterrupt();
      console.ShowProgressLine(1, kWhite, kBlack, kBanner);
      console.ShowProgressLine(5, kLightRed, kBlack, kAnalyzing);
      CheckInterrupt();
      ActivityLogScanner(state.file, state.doors, state.dates);
      CheckInterrupt();
      WritePlainBulletin(state.file, console, state.settings, state.doors, state.dates);
      CheckInterrupt();
      WriteAnsiBulletin(state.file, console, state.settings, state.doors, state.dates);
    } catch (const std::bad_alloc&) {
      throw Failure("out of memory");
    }
  } catch (const Failure& failure) {
    bool closed = CloseAfterStop(state.file, host);
    console.ResetAttributes();
    Report(host, failure.what());
    return closed ? failure.ExitStatus() : 1;
  } catch (const Interrupted&) {
    console.ShowBreak();
    bool closed = CloseAfterStop(state.file, host);
    if (host.InIsTerminal() && host.OutIsTerminal()) {
      console.StartNewLine();
      host.WriteOut("Hit any key to return to system");
      host.WaitForKey();
      console.StartNewLine();
    }
    console.ResetAttributes();
    return closed ? kExitInterrupted : 1;
  }
  console.ResetAttributes();
  return 0;
}

}  // namespace brelvik
