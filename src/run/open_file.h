#pragma once
// The run's one open file, and the one place where a name becomes an open file: the
// board's file-name rules, then the host's lookup, then the host's open. Because every
// file is opened here, the run sequence can close whatever is open when a failure or
// Ctrl-C stops the run, and a bulletin can be refused when it names a file the run read.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/host.h"
#include "text/line_reader.h"
#include "text/line_writer.h"

namespace brelvik {

// Messages name a file by its role and its name as written, with the name the rules made
// of it beside it where that differs: activity log "logs/activty.log" (LOGS/ACTIVTY.LOG).
class OpenFile {
 public:
  LineReader& OpenReader(std::string_view name, std::string_view role);
  // The activity log, `typed` as the user typed it, before the board's capitals. A log
  // whose name the rules changed into another file's is read with a warning.
  LineReader& OpenLog(std::string_view typed);
  // A settings file, looked up in the current directory, which messages name too
  // ("site settings file \"brelvik1.cfg\" in /srv/bbs").
  LineReader& OpenSettingsReader(std::string_view name, std::string_view role);
  // Refuses, before anything is written, a file that this OpenFile has opened for reading.
  // `warning` is set when the bulletin is written in place, empty otherwise.
  LineWriter& CreateWriter(std::string_view name, std::string_view role, std::string& warning);
  bool IsOpen() const { return reader_.has_value() || writer_.has_value(); }
  // Writes out a writer's buffer first and puts the file in place; throws Failure when
  // that fails.
  void Close();
  // The run stopped: an unfinished bulletin is given up, its old file left as it was.
  void Abandon();
  // Likely mistakes in the names of the files opened so far, for the sysop.
  const std::vector<std::string>& Warnings() const { return warnings_; }

 private:
  struct Input {
    FileId id;
    std::string description;
  };

  // Looks the checked name up and opens it; messages name it by `description` and add
  // `hint` to a failure. A settings file (`settings`) is refused behind a link that a
  // root run does not follow.
  LineReader& Open(const NameCheck& check, std::string description, bool settings,
                   std::string_view hint = {});

  std::optional<LineReader> reader_;
  std::optional<LineWriter> writer_;
  std::vector<Input> inputs_;
  std::vector<Input> outputs_;  // bulletins written so far
  std::string writer_path_;
  std::string writer_description_;
  std::vector<std::string> warnings_;
};

}  // namespace brelvik
