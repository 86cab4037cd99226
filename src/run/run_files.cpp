#include "run/run_files.h"

#include <algorithm>
#include <cassert>
#include <string>
#include <utility>

#include "files/name_lookup.h"
#include "files/replace.h"
#include "run/command_tail.h"
#include "config/door_table.h"
#include "files/trust.h"
#include "files/walk.h"
#include "text/failure.h"
#include "text/interrupt.h"

namespace brelvik {

namespace {

// The name without what the lookup ignores: the quotes around it, and the blanks at its
// end (cmd keeps the one before `> NUL`) unless the host has them.
std::string ShownName(std::string_view name, const Result<FileName>& checked) {
  Result<std::string> unquoted = Unquoted(name);
  std::string shown = unquoted ? *unquoted : std::string(name);
  const bool host_has_it = checked && checked->host_levels == checked->written.size();
  if (!host_has_it || kThisHost == NameHost::kWindows) {
    shown = std::string(WithoutTrailingBlanks(shown));
  }
  return shown;
}

// The role, the name as shown and, where it differs, the name the rules made of it.
std::string DescriptionOf(std::string_view name, const Result<FileName>& checked,
                          std::string_view role) {
  const std::string shown = ShownName(name, checked);
  std::string description = FileDescription(role, shown);
  if (checked) {
    std::string made = RulesFormOf(*checked);
    if (made != shown) description.append(" (").append(made).append(")");
  }
  return description;
}

// `brelvik -h` (or `brelvik /help` on Windows) outside a board's directory: an option
// mistyped, most likely, whichever file is missing first.
std::string HelpHint(std::string_view log_typed) {
  return LooksLikeAnOption(log_typed) ? " (brelvik --help shows how to call it)" : "";
}

}  // namespace

RunFiles::RunFiles(FileSystem& files, Warnings& warnings, std::string_view log_typed)
    : files_(files), warnings_(warnings), hint_(HelpHint(log_typed)) {}

void RunFiles::Resolved::Fail(const std::string& reason) const {
  throw Cannot(action, description, reason + hint);
}

void RunFiles::Resolved::Refuse(const Problem& problem) const {
  throw Cannot(action, description, problem.reason);
}

std::string RunFiles::SettingsDescription(std::string_view name, std::string_view role) {
  // The program's own name for it: the rules' form would tell the sysop nothing.
  Result<std::string> here = files_.CurrentDirectory();
  return FileDescription(role, name) + " in " + (here ? *here : "the current directory");
}

RunFiles::Resolved RunFiles::Resolve(std::string_view name, std::string_view role, Role kind) {
  Resolved resolved;
  resolved.name = name;
  resolved.role = role;
  resolved.use = kind == Role::kBulletin ? NameUse::kCreateOrReplace : NameUse::kOpenExisting;
  resolved.action = kind == Role::kBulletin ? "create" : "open";
  resolved.hint = kind == Role::kSettings ? hint_ : kind == Role::kLog ? HelpHint(name) : "";
  resolved.checked = CheckName(files_, name);
  const Result<FileName>& checked = resolved.checked;
  resolved.description = kind == Role::kSettings ? SettingsDescription(name, role)
                                                 : DescriptionOf(name, checked, role);
  if (!checked) return resolved;
  resolved.stage = Stage::kWalk;
  CheckInterrupt();
  bool found = false;
  Result<Located> located =
      Locate(files_, *checked, resolved.use,
             SafeSteps(files_, kind == Role::kBulletin ? FileUse::kWrite : FileUse::kRead), &found);
  // A bulletin not there yet, or not seen for a step refused on its way, is made under its
  // name as written (once its directory is there): the rules' form would name a file
  // that is never made.
  if (kind == Role::kBulletin && !found &&
      (located || located.Is(ProblemKind::kNotFound) || located.Is(ProblemKind::kUntrusted))) {
    resolved.description = FileDescription(role, ShownName(name, checked));
  }
  if (!located) {
    resolved.place = located.problem();
    return resolved;
  }
  resolved.path = std::move(located->path);
  resolved.place = std::move(located->place);
  if (resolved.place) resolved.stage = Stage::kPlace;
  return resolved;
}

Result<FileStatus> RunFiles::EntryNow(const Place& place) {
  return place.kernel_link ? files_.KernelLinkTargetAt(*place.dir, place.name)
                           : files_.StatusAt(*place.dir, place.name);
}

bool RunFiles::StillRight(const Resolved& resolved) {
  const Place& place = *resolved.place;
  if (place.entry) {
    Result<FileStatus> now = EntryNow(place);
    return now && *now == *place.entry;
  }
  // Nothing that the lookup would take for it: the name, in capitals or its 8.3 form.
  Result<std::vector<std::string>> entries = files_.ListDirectory(*place.dir);
  if (!entries) return false;
  const FileName& name = *resolved.checked;
  const std::string capitals = name.capitals.empty() ? place.name : name.capitals.back();
  const std::string cut = name.short_forms.empty() ? std::string() : name.short_forms.back();
  return std::none_of(entries->begin(), entries->end(), [&](const std::string& entry) {
    return SameIgnoringCase(entry, place.name) || SameIgnoringCase(entry, capitals) ||
           (!cut.empty() && SameIgnoringCase(entry, cut));
  });
}

RunFiles::Resolved RunFiles::Take(std::string_view name, std::string_view role, Role kind) {
  auto kept = std::find_if(kept_.begin(), kept_.end(), [&](const Resolved& resolved) {
    return resolved.name == name && resolved.role == role;
  });
  if (kept != kept_.end()) {
    Resolved resolved = std::move(*kept);
    kept_.erase(kept);
    CheckInterrupt();
    // Only a file found is kept (what failed ahead is asked again, for the open to
    // tell), and a bulletin's place only while it says what is there.
    if (resolved.stage == Stage::kPlace &&
        (kind == Role::kBulletin ? StillRight(resolved) : resolved.place->entry.has_value())) {
      return resolved;
    }
  }
  return Resolve(name, role, kind);
}

LineReader& RunFiles::OpenLog(std::string_view typed) {
  return Open(Take(typed, "activity log", Role::kLog), LineEndFile::kLog);
}

LineReader& RunFiles::OpenSettings(std::string_view name, std::string_view role) {
  return Open(Take(name, role, Role::kSettings), LineEndFile::kSettings);
}

void RunFiles::RefuseAhead(std::string_view log_typed, std::string_view plain,
                           std::string_view ansi) {
  // Only these refusals are told here; any other problem is the open's, in its turn.
  kept_.clear();
  std::vector<Opened> read = inputs_;
  auto vet_input = [&](Resolved resolved) {
    if (resolved.place.Is(ProblemKind::kUntrusted)) resolved.Refuse(resolved.place.problem());
    if (resolved.place && resolved.place->entry && resolved.place->entry->kind == FileKind::kRegular) {
      read.push_back({resolved.place->entry->id, resolved.description});
    }
    kept_.push_back(std::move(resolved));
  };
  vet_input(Resolve(kDoorListFile, "door list", Role::kSettings));
  vet_input(Resolve(log_typed, "activity log", Role::kLog));
  for (auto [name, role] : {std::pair(plain, "plain bulletin"), std::pair(ansi, "ANSI bulletin")}) {
    Resolved resolved = Resolve(name, role, Role::kBulletin);
    switch (resolved.stage) {
      case Stage::kName:  // one whose 8.3 form is another file among them
        resolved.Refuse(resolved.checked.problem());
      case Stage::kWalk:
        // Its 8.3 form another file, a directory on its way missing, or a step another
        // user could have laid.
        if (resolved.place.Is(ProblemKind::kInvalidName) || resolved.place.Is(ProblemKind::kNotFound) ||
            resolved.place.Is(ProblemKind::kUntrusted)) {
          resolved.Refuse(resolved.place.problem());
        }
        break;
      case Stage::kPlace:
        // One that would refuse the output (a directory, read-only) is known now too.
        if (Result<void> takes = CheckTakesOutput(files_, *resolved.place); !takes) {
          resolved.Refuse(takes.problem());
        }
        break;
    }
    if (resolved.stage == Stage::kPlace && resolved.place->entry &&
        resolved.place->entry->kind == FileKind::kRegular) {
      for (const Opened& input : read) {
        if (input.id == resolved.place->entry->id) {
          throw Failure(resolved.description + " is the " + input.description + ": not written");
        }
      }
    }
    kept_.push_back(std::move(resolved));
  }
}

LineReader& RunFiles::Open(Resolved resolved, LineEndFile kind) {
  assert(!IsOpen());
  if (!resolved.checked) resolved.Fail(resolved.checked.problem().reason);
  if (!resolved.place) resolved.Fail(resolved.place.problem().reason);
  const Place& place = *resolved.place;
  auto opened = files_.OpenForReading(place, resolved.description);
  if (!opened) resolved.Fail(opened.problem().reason);
  // What was opened is what counts (a kernel link's file is only known now).
  Result<FileStatus> holder = files_.StatusAt(*place.dir, "");
  if (!holder) resolved.Fail(holder.problem().reason);
  const std::string shown = place.kernel_link ? resolved.path
                                              : place.dir_path + (place.dir_path.ends_with('/') ? "" : "/") + place.name;
  if (Result<void> trusted = CheckOpened(files_, shown, opened->status, *holder, FileUse::kRead);
      !trusted) {
    resolved.Fail(trusted.problem().reason);
  }
  LineReader& reader = reader_.emplace(std::move(opened->source), resolved.description);
  reader.SetHostPath(resolved.path, kind);
  if (opened->status.kind == FileKind::kRegular) {
    inputs_.push_back({opened->status.id, std::move(resolved.description)});
  }
  return reader;
}

LineWriter& RunFiles::CreateOutput(std::string_view name, std::string_view role) {
  assert(!IsOpen());
  Resolved resolved = Take(name, role, Role::kBulletin);
  if (!resolved.checked) resolved.Fail(resolved.checked.problem().reason);
  if (!resolved.place) resolved.Fail(resolved.place.problem().reason);
  Place& place = *resolved.place;
  const std::string& description = resolved.description;
  if (place.entry && place.entry->kind == FileKind::kRegular) {
    for (const Opened& input : inputs_) {
      if (input.id == place.entry->id) {
        throw Failure(description + " is the " + input.description + ": not written");
      }
    }
    for (const Opened& output : outputs_) {
      if (output.id == place.entry->id) {
        warnings_.push_back(description + " is the " + output.description +
                            ": the file holds the last one written alone");
      }
    }
  }
  writer_place_ = place;
  writer_description_ = description;
  return writer_.emplace(brelvik::CreateOutput(files_, std::move(place), description, warnings_));
}

namespace {

// Forgets the writer even when closing it fails: it closed itself.
struct ForgetWriter {
  std::optional<LineWriter>& writer;
  ~ForgetWriter() { writer.reset(); }
};

}  // namespace

void RunFiles::Close() {
  reader_.reset();
  if (writer_) {
    {
      ForgetWriter forget{writer_};
      writer_->Close();
    }
    // What has the name now: the new file, once renamed over the old.
    Result<FileStatus> written = EntryNow(*writer_place_);
    if (written && written->kind == FileKind::kRegular) {
      outputs_.push_back({written->id, writer_description_});
    }
  }
}

void RunFiles::Abandon() {
  reader_.reset();
  if (writer_) {
    ForgetWriter forget{writer_};
    writer_->Abandon();
  }
}

}  // namespace brelvik
