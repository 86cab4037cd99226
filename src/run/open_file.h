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

class OpenFile {
 public:
  // `role` names the file in messages ("activity log"), with the name in its 8.3 form.
  LineReader& OpenReader(std::string_view name, std::string_view role);
  // `typed` is the name as the user typed it, before the board's capitals made `name`
  // of it: the host looks it up in that spelling first.
  LineReader& OpenReader(std::string_view name, std::string_view role, std::string_view typed);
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

 private:
  struct Input {
    FileId id;
    std::string description;
  };

  // Looks `typed` up and opens it; messages name it by `description`. A settings file
  // (`settings`) is refused behind a link that a root run does not follow.
  LineReader& Open(std::string_view typed, std::string description, bool settings);

  std::optional<LineReader> reader_;
  std::optional<LineWriter> writer_;
  std::vector<Input> inputs_;
};

}  // namespace brelvik
