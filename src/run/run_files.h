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

#include "files/name_lookup.h"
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
  // The activity log, `typed` as the user typed it, before the board's capitals.
  LineReader& OpenLog(std::string_view typed);
  // A settings file, looked up in the current directory, which messages name too
  // ("site settings file \"brelvik1.cfg\" in /srv/bbs").
  LineReader& OpenSettings(std::string_view name, std::string_view role);
  // A bulletin. Refused, before anything is written, when it is a file the run read. One
  // written in place comes with a warning.
  LineWriter& CreateOutput(std::string_view name, std::string_view role);
  // Once the site settings have named the bulletins, before anything more is read:
  // refuses (Failure) a bulletin whose name the rules refuse, whose directory is
  // missing, that would refuse its output (a directory, read-only) or that is the log or
  // a settings file (on what each name opens), and the door list, the log or a bulletin
  // whose walk another user could have laid (files/trust.h), so that no bulletin is
  // written when the other would be refused. Each open checks again, on what it opens.
  void RefuseAhead(std::string_view log_typed, std::string_view plain, std::string_view ansi);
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
  // `hint` to a failure. As root, every file and every level on its way must be root's
  // alone (files/trust.h).
  LineReader& Open(const Result<FileName>& name, std::string description,
                   std::string_view hint = {}, LineEndFile kind = LineEndFile::kSettings);
  // Walks to the host's `path`, checking each step (files/trust.h).
  Place Locate(const std::string& path, NameUse use, const std::string& description,
               std::string_view hint = {});
  // Where a name ahead of its open leads, none when the open will tell why not; throws
  // Failure for a name or a step refused.
  std::optional<FileStatus> Vet(const Result<FileName>& checked, const std::string& description,
                                NameUse use);
  std::string SettingsDescription(std::string_view name, std::string_view role);
  std::string BulletinDescription(std::string_view name, const Result<FileName>& checked,
                                  std::string_view role);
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
