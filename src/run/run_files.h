#pragma once
// The run's files: the one open file, and the files it has opened so far. The one place
// where a name becomes an open file: the board's file-name rules and the host's names
// (files/name_lookup.h), then the host's open or the replace rule (files/replace.h).
// Because every file is opened here, the run sequence can close whatever is open when a
// failure or Ctrl-C stops the run, and a bulletin can be refused when it names a file
// the run read.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/file_system.h"
#include "text/failure.h"
#include "text/line_reader.h"
#include "text/line_writer.h"

namespace brelvik {

// Messages name a file by its role and its name as written, with the name the rules made
// of it beside it where that differs: activity log "logs/activty.log" (LOGS/ACTIVTY.LOG).
class RunFiles {
 public:
  RunFiles(FileSystem& files, Warnings& warnings) : files_(files), warnings_(warnings) {}

  // A file the run reads, under the board's rules.
  LineReader& OpenInput(std::string_view name, std::string_view role);
  // The activity log, `typed` as the user typed it, before the board's capitals. A log
  // whose name the rules changed into another file's is read with a warning.
  LineReader& OpenLog(std::string_view typed);
  // A settings file, looked up in the current directory, which messages name too
  // ("site settings file \"brelvik1.cfg\" in /srv/bbs").
  LineReader& OpenSettings(std::string_view name, std::string_view role);
  // A bulletin. Refused, before anything is written, when it is a file the run read, or
  // as root behind another user's link. One written in place comes with a warning.
  LineWriter& CreateOutput(std::string_view name, std::string_view role);
  bool IsOpen() const { return reader_.has_value() || writer_.has_value(); }
  // Writes out a writer's buffer first and puts the file in place; throws Failure when
  // that fails.
  void Close();
  // The run stopped: an unfinished bulletin is given up, its old file left as it was.
  void Abandon();

 private:
  struct Opened {
    FileId id;
    std::string description;
  };

  // Looks the checked name up and opens it; messages name it by `description` and add
  // `hint` to a failure. A settings file (`settings`) is refused behind a link that a
  // root run does not follow.
  LineReader& Open(const Result<FileName>& name, std::string description, bool settings,
                   std::string_view hint = {});
  // The regular file at `path`, if it is one.
  std::optional<FileId> RegularFileAt(const std::string& path);

  FileSystem& files_;
  Warnings& warnings_;
  std::optional<LineReader> reader_;
  std::optional<LineWriter> writer_;
  std::vector<Opened> inputs_;
  std::vector<Opened> outputs_;  // bulletins written so far
  std::string writer_path_;
  std::string writer_description_;
};

}  // namespace brelvik
