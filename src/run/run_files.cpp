/*
 * Turns a file name into the run's single open reader or writer, or throws a Failure that names
 * the file by role. Each opening call checks the name, builds the description for messages, finds
 * the host's path, and fills reader_ or writer_. Close must come between two openings, and
 * references returned by the opening calls end with it or with Abandon. Identities of regular
 * files gather in inputs_ and outputs_, and CreateOutput compares a new bulletin's target with
 * both.
 */
#include "run/run_files.h"

#include <cassert>
#include <string>

#include "files/links.h"
#include "files/name_lookup.h"
#include "files/replace.h"
#include "text/failure.h"
#include "text/interrupt.h"

namespace brelvik {

namespace {

// The role, the name as written and, where it differs, the name the rules made of it.
std::string DescriptionOf(std::string_view name, const Result<FileName>& checked,
                          std::string_view role) {
  std::string description = FileDescription(role, name);
  // A name the rules refuse has no second form, so its message shows only what was written.
  if (checked) {
    std::string made = RulesFormOf(*checked);
    if (made != name) description.append(" (").append(made).append(")");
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

// As root, a settings file or bulletin behind another user's link is not used.
void RefuseUntrustedLinks(FileSystem& files, const std::string& path, NameUse use,
                          const std::string& description) {
  Result<void> trusted = CheckLinksOnTheWay(files, path);
  if (!trusted) {
    throw Cannot(use == NameUse::kOpenExisting ? "open" : "create", description,
                 trusted.problem().reason);
  }
}

}  // namespace

// Gives nothing when the status cannot be had or the path is a device, pipe or directory, so such
// files never take part in the comparisons by identity.
std::optional<FileId> RunFiles::RegularFileAt(const std::string& path) {
  Result<FileStatus> status = files_.Status(path);
  if (!status || status->kind != FileKind::kRegular) return std::nullopt;
  return status->id;
}

LineReader& RunFiles::OpenInput(std::string_view name, std::string_view role) {
  Result<FileName> checked = CheckName(files_, name);
  return Open(checked, DescriptionOf(name, checked, role), false);
}

LineReader& RunFiles::OpenLog(std::string_view typed) {
  Result<FileName> checked = CheckName(files_, typed);
  std::string description = DescriptionOf(typed, checked, "activity log");
  // `brelvik -h`: an option mistyped, most likely.
  std::string_view hint = typed.starts_with('-') ? " (brelvik --help shows how to call it)" : "";
  LineReader& log = Open(checked, description, false, hint);
  // Reading `checked` is sound only after Open, which throws when the name was refused. A log that
  // fails to open therefore gets no warning either.
  if (checked->shortened) {
    warnings_.push_back("no file is named \"" + std::string(typed) +
                        "\"; the 8.3 rules read it as \"" + RulesFormOf(*checked) +
                        "\", another file");
  }
  return log;
}

LineReader& RunFiles::OpenSettings(std::string_view name, std::string_view role) {
  Result<FileName> checked = CheckName(files_, name);
  // The program's own name for it: the rules' form would tell the sysop nothing.
  Result<std::string> here = files_.CurrentDirectory();
  return Open(checked,
              FileDescription(role, name) + " in " + (here ? *here : "the current directory"),
              true);
}

LineReader& RunFiles::Open(const Result<FileName>& checked, std::string description, bool settings,
                           std::string_view hint) {
  assert(!IsOpen());
  std::string path = PathOf(files_, checked, NameUse::kOpenExisting, description, hint);
  if (settings) RefuseUntrustedLinks(files_, path, NameUse::kOpenExisting, description);
  // A stop that arrived during the lookup ends the run here, before the host's open.
  CheckInterrupt();
  auto source = files_.OpenForReading(path, description);
  if (!source) throw Cannot("open", description, source.problem().reason + std::string(hint));
  LineReader& reader = reader_.emplace(std::move(*source), description);
  reader.SetHostPath(path);
  // Kept by identity and not by path, so that a bulletin reaching the same file under another name
  // is still recognised.
  if (auto id = RegularFileAt(path)) inputs_.push_back({*id, std::move(description)});
  return reader;
}

LineWriter& RunFiles::CreateOutput(std::string_view name, std::string_view role) {
  assert(!IsOpen());
  Result<FileName> checked = CheckName(files_, name);
  std::string description = DescriptionOf(name, checked, role);
  std::string path = PathOf(files_, checked, NameUse::kCreateOrReplace, description);
  RefuseUntrustedLinks(files_, path, NameUse::kCreateOrReplace, description);
  // Where no file stands yet there is nothing to compare, and both checks are skipped.
  if (auto id = RegularFileAt(path)) {
    for (const Opened& input : inputs_) {
      if (input.id == *id) {
        throw Failure(description + " is the " + input.description + ": not written");
      }
    }
    // Two bulletins on one path are allowed: the plain one is recorded by Close, the ANSI one then
    // matches its id, adds the warning and replaces it.
    for (const Opened& output : outputs_) {
      if (output.id == *id) {
        warnings_.push_back(description + " is the " + output.description +
                            ": the file holds the last one written alone");
      }
    }
  }
  writer_path_ = path;
  writer_description_ = description;
  // The qualifier is needed: plain CreateOutput would name this member function.
  return writer_.emplace(brelvik::CreateOutput(files_, path, description, warnings_));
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
      // Declared before the Close call so that it also runs when that throws. writer_ is then
      // empty, and a later Abandon finds nothing to give up.
      ForgetWriter forget{writer_};
      writer_->Close();
    }
    // The identity is taken only now, with the file in place, as replacing may have given the path
    // a new one.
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
