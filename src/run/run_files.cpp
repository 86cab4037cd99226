#include "run/run_files.h"

#include <cassert>
#include <string>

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

// The host's path for a name, or Failure("cannot <action> <description>: <why><hint>").
std::string PathOf(FileSystem& files, const Result<FileName>& checked, NameUse use,
                   const std::string& description, std::string_view hint = {}) {
  const char* action = use == NameUse::kOpenExisting ? "open" : "create";
  if (!checked) throw Cannot(action, description, checked.problem().reason + std::string(hint));
  Result<std::string> path = FindPath(files, *checked, use);
  if (!path) throw Cannot(action, description, path.problem().reason + std::string(hint));
  return *path;
}

}  // namespace

std::optional<FileId> RunFiles::RegularFileAt(const std::string& path) {
  Result<FileStatus> status = files_.Status(path);
  if (!status || status->kind != FileKind::kRegular) return std::nullopt;
  return status->id;
}

std::string RunFiles::BulletinDescription(std::string_view name, const Result<FileName>& checked,
                                          std::string_view role) {
  // A bulletin not there yet is made under its name as written (once its directory is
  // there): the rules' form would name a file that is never made.
  if (checked) {
    Result<std::string> path = FindPath(files_, *checked, NameUse::kCreateOrReplace);
    if (path ? !files_.EntryStatus(*path) : path.Is(ProblemKind::kNotFound)) {
      return FileDescription(role, ShownName(name, checked));
    }
  }
  return DescriptionOf(name, checked, role);
}

std::string RunFiles::SettingsDescription(std::string_view name, std::string_view role) {
  // The program's own name for it: the rules' form would tell the sysop nothing.
  Result<std::string> here = files_.CurrentDirectory();
  return FileDescription(role, name) + " in " + (here ? *here : "the current directory");
}

LineReader& RunFiles::OpenInput(std::string_view name, std::string_view role) {
  Result<FileName> checked = CheckName(files_, name);
  return Open(checked, DescriptionOf(name, checked, role));
}

LineReader& RunFiles::OpenLog(std::string_view typed) {
  Result<FileName> checked = CheckName(files_, typed);
  std::string description = DescriptionOf(typed, checked, "activity log");
  // `brelvik -h` (or `brelvik /help` on Windows): an option mistyped, most likely.
  std::string_view hint = LooksLikeAnOption(typed) ? " (brelvik --help shows how to call it)" : "";
  return Open(checked, description, hint, LineEndFile::kLog);
}

LineReader& RunFiles::OpenSettings(std::string_view name, std::string_view role) {
  return Open(CheckName(files_, name), SettingsDescription(name, role));
}

Place RunFiles::Locate(const std::string& path, NameUse use, const std::string& description,
                       std::string_view hint) {
  const bool bulletin = use == NameUse::kCreateOrReplace;
  CheckInterrupt();
  Result<Place> place =
      Walk(files_, path, SafeSteps(files_, bulletin ? FileUse::kWrite : FileUse::kRead));
  if (!place) {
    throw Cannot(bulletin ? "create" : "open", description,
                 place.problem().reason + std::string(hint));
  }
  return std::move(*place);
}

std::optional<FileStatus> RunFiles::Vet(const Result<FileName>& checked,
                                        const std::string& description, NameUse use) {
  // Only these refusals are told here; any other problem is the open's, in its turn.
  const bool bulletin = use == NameUse::kCreateOrReplace;
  const char* action = bulletin ? "create" : "open";
  // A bulletin's name the rules refuse (one whose 8.3 form is another file among them)
  // is refused before the first bulletin is written.
  if (!checked) {
    if (bulletin) throw Cannot(action, description, checked.problem().reason);
    return std::nullopt;
  }
  Result<std::string> path = FindPath(files_, *checked, use);
  if (!path) {
    // Its 8.3 form another file, or a directory on its way missing.
    if (bulletin && (path.Is(ProblemKind::kInvalidName) || path.Is(ProblemKind::kNotFound))) {
      throw Cannot(action, description, path.problem().reason);
    }
    return std::nullopt;
  }
  Result<Place> place =
      Walk(files_, *path, SafeSteps(files_, bulletin ? FileUse::kWrite : FileUse::kRead));
  if (place.Is(ProblemKind::kUntrusted)) throw Cannot(action, description, place.problem().reason);
  if (!place) return std::nullopt;
  // One that would refuse the output (a directory, read-only) is known now too.
  if (bulletin) {
    if (Result<void> takes = CheckTakesOutput(files_, *place); !takes) {
      throw Cannot(action, description, takes.problem().reason);
    }
  }
  return place->entry;
}

void RunFiles::RefuseAhead(std::string_view log_typed, std::string_view plain,
                           std::string_view ansi) {
  std::vector<Opened> read = inputs_;
  auto note_read = [&read](const std::optional<FileStatus>& entry, std::string description) {
    if (entry && entry->kind == FileKind::kRegular) read.push_back({entry->id, std::move(description)});
  };
  std::string list_description = SettingsDescription(kDoorListFile, "door list");
  note_read(Vet(CheckName(files_, kDoorListFile), list_description, NameUse::kOpenExisting),
            list_description);
  Result<FileName> log = CheckName(files_, log_typed);
  std::string log_description = DescriptionOf(log_typed, log, "activity log");
  note_read(Vet(log, log_description, NameUse::kOpenExisting), log_description);
  for (auto [name, role] : {std::pair(plain, "plain bulletin"), std::pair(ansi, "ANSI bulletin")}) {
    Result<FileName> checked = CheckName(files_, name);
    std::string description = BulletinDescription(name, checked, role);
    std::optional<FileStatus> entry = Vet(checked, description, NameUse::kCreateOrReplace);
    if (!entry || entry->kind != FileKind::kRegular) continue;
    for (const Opened& input : read) {
      if (input.id == entry->id) throw Failure(description + " is the " + input.description + ": not written");
    }
  }
}

LineReader& RunFiles::Open(const Result<FileName>& checked, std::string description,
                           std::string_view hint, LineEndFile kind) {
  assert(!IsOpen());
  std::string path = PathOf(files_, checked, NameUse::kOpenExisting, description, hint);
  Place place = Locate(path, NameUse::kOpenExisting, description, hint);
  if (!place.entry) {
    throw Cannot("open", description, files_.Reason(ProblemKind::kNotFound) + std::string(hint));
  }
  auto opened = files_.OpenForReading(place, description);
  if (!opened) throw Cannot("open", description, opened.problem().reason + std::string(hint));
  // What was opened is what counts (a kernel link's file is only known now).
  Result<FileStatus> holder = files_.StatusAt(*place.dir, "");
  if (!holder) throw Cannot("open", description, holder.problem().reason);
  const std::string shown =
      place.kernel_link ? path : place.dir_path + (place.dir_path.ends_with('/') ? "" : "/") + place.name;
  if (Result<void> trusted = CheckOpened(files_, shown, opened->status, *holder, FileUse::kRead);
      !trusted) {
    throw Cannot("open", description, trusted.problem().reason);
  }
  LineReader& reader = reader_.emplace(std::move(opened->source), description);
  reader.SetHostPath(path, kind);
  if (opened->status.kind == FileKind::kRegular) {
    inputs_.push_back({opened->status.id, std::move(description)});
  }
  return reader;
}

LineWriter& RunFiles::CreateOutput(std::string_view name, std::string_view role) {
  assert(!IsOpen());
  Result<FileName> checked = CheckName(files_, name);
  std::string description = BulletinDescription(name, checked, role);
  std::string path = PathOf(files_, checked, NameUse::kCreateOrReplace, description);
  Place place = Locate(path, NameUse::kCreateOrReplace, description);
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
  writer_path_ = path;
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
    if (auto id = RegularFileAt(writer_path_)) outputs_.push_back({*id, writer_description_});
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
