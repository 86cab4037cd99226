#pragma once
// The run's files: the one open file, and the files it has opened so far. The one place
// where a name becomes an open file: the board's file-name rules and the host's names
// (files/name_lookup.h), then the host's open or the replace rule (files/replace.h).
// Because every file is opened here, the run sequence can close whatever is open when a
// failure or Ctrl-C stops the run, and a bulletin can be refused when it names a file
// the run read.
#include <memory>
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
  // `log_typed`: the log's name as typed, which tells whether a file that cannot be
  // opened was most likely an option mistyped (`brelvik -h` outside a board).
  RunFiles(FileSystem& files, Warnings& warnings, std::string_view log_typed = {});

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
  // written when the other would be refused. Each name is resolved here once and its
  // place kept for its open; each open checks again what it opens.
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
  enum class Role { kSettings, kLog, kBulletin };
  // Where the name went wrong, for what RefuseAhead tells and what it leaves to the open.
  enum class Stage { kName, kWalk, kPlace };

  // A name checked under the board's rules, found on the host and walked to, once: its
  // description, its host path and its place, or the problem that stopped it.
  struct Resolved {
    std::string name;  // as handed in, with its role: how an open finds it again
    std::string role;
    NameUse use = NameUse::kOpenExisting;
    std::string action;       // "open" or "create", for its messages
    std::string hint;         // added to what its open tells
    std::string description;
    Result<FileName> checked = Problem{};
    std::string path;
    Stage stage = Stage::kName;  // kPlace: it reached `place`
    Result<Place> place = Problem{};

    // What its open or create tells, with the hint.
    [[noreturn]] void Fail(const std::string& reason) const;
    // What RefuseAhead tells: no mistyped option, but a file refused.
    [[noreturn]] void Refuse(const Problem& problem) const;
  };

  // Every step is asked of the file system here; as root every file and every level on
  // its way must be root's alone (files/trust.h).
  Resolved Resolve(std::string_view name, std::string_view role, Role kind);
  // The resolution RefuseAhead kept for this name, still right, or a new one.
  Resolved Take(std::string_view name, std::string_view role, Role kind);
  LineReader& Open(Resolved resolved, LineEndFile kind);
  // What has the place's name now: its entry, or for a kernel link the file it opens.
  Result<FileStatus> EntryNow(const Place& place);
  // Whether a bulletin's kept place still says what is there: an entry as it was, or
  // still nothing that its name would find (the first bulletin may have made it).
  bool StillRight(const Resolved& resolved);
  std::string SettingsDescription(std::string_view name, std::string_view role);

  FileSystem& files_;
  Warnings& warnings_;
  std::string hint_;
  std::optional<LineReader> reader_;
  std::optional<LineWriter> writer_;
  std::vector<Opened> inputs_;
  std::vector<Opened> outputs_;  // bulletins written so far
  std::vector<Resolved> kept_;   // RefuseAhead's, until each is opened
  std::optional<Place> writer_place_;  // where the bulletin being written goes
  std::string writer_description_;
};

}  // namespace brelvik
