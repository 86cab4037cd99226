/*
 * Keeps one file open at a time, a reader or a writer, and remembers earlier ones by host file id.
 * The opening methods check the name, find the host path, open it and note the id in inputs_.
 * CreateWriter compares its target with those ids: a file already read is refused, one already
 * written brings a warning. Close must come between two files, and it is also what adds a finished
 * output to outputs_.
 */
#include "run/open_file.h"

#include <cassert>
#include <string>

#include "host/host.h"
#include "text/failure.h"
#include "board/file_names.h"

namespace brelvik {

namespace {

NameCheck CheckName(std::string_view name) { return NormalizeFileName(name, HostHasEntry); }

// The role, the name as written and, where it differs, the name the rules made of it.
std::string DescriptionOf(std::string_view name, const NameCheck& check, std::string_view role) {
  std::string description = FileDescription(role, name);
  if (check.error.empty()) {
    std::string made = RulesFormOf(check.name);
    if (made != name) description.append(" (").append(made).append(")");
  }
  return description;
}

// The host's path for a name, or Failure("cannot <verb> <description>: <why><hint>").
std::string HostPathOf(const NameCheck& check, NameUse use, const std::string& description,
                       std::string_view hint = {}) {
  const char* verb = use == NameUse::kOpenExisting ? "cannot open " : "cannot create ";
  // The hint goes last, after the reason, and is empty for callers that have none to give.
  if (!check.error.empty()) throw Failure(verb + description + ": " + check.error + std::string(hint));
  HostPath host = FindHostPath(check.name, use);
  if (!host.error.empty()) throw Failure(verb + description + ": " + host.error + std::string(hint));
  return host.path;
}

// As root, a settings file or bulletin behind another user's link is not used.
void RefuseUntrustedLinks(const std::string& path, NameUse use, const std::string& description) {
  std::string link = RefusedLink(path);
  // An empty answer means that nothing speaks against the path.
  if (link.empty()) return;
  const char* verb = use == NameUse::kOpenExisting ? "cannot open " : "cannot create ";
  throw Failure(verb + description + ": " + link);
}

}  // namespace

LineReader& OpenFile::OpenReader(std::string_view name, std::string_view role) {
  NameCheck check = CheckName(name);
  return Open(check, DescriptionOf(name, check, role), false);
}

LineReader& OpenFile::OpenLog(std::string_view typed) {
  NameCheck check = CheckName(typed);
  std::string description = DescriptionOf(typed, check, "activity log");
  // `brelvik -h`: an option mistyped, most likely.
  std::string_view hint = typed.starts_with('-') ? " (brelvik --help shows how to call it)" : "";
  LineReader& log = Open(check, description, false, hint);
  // Reached only when the log has opened, so a failed open gives its error without this warning as
  // well.
  if (check.name.shortened) {
    warnings_.push_back("no file is named \"" + std::string(typed) + "\"; the 8.3 rules read it as \"" +
                        RulesFormOf(check.name) + "\", another file");
  }
  return log;
}

LineReader& OpenFile::OpenSettingsReader(std::string_view name, std::string_view role) {
  NameCheck check = CheckName(name);
  // The program's own name for it: the rules' form would tell the sysop nothing.
  return Open(check, FileDescription(role, name) + " in " + HostCurrentDirectory(), true);
}

LineReader& OpenFile::Open(const NameCheck& check, std::string description, bool settings,
                           std::string_view hint) {
  // Checked in debug builds only; callers must Close or Abandon the previous file first.
  assert(!IsOpen());
  std::string path = HostPathOf(check, NameUse::kOpenExisting, description, hint);
  if (settings) RefuseUntrustedLinks(path, NameUse::kOpenExisting, description);
  std::unique_ptr<ByteSource> source;
  try {
    source = OpenHostInput(path, description);
  } catch (const Failure& failure) {
    // Without a hint the original exception goes on unchanged; otherwise a new one carries its
    // text with the hint at the end.
    if (hint.empty()) throw;
    throw Failure(failure.what() + std::string(hint));
  }
  LineReader& reader = reader_.emplace(std::move(source), description);
  reader.SetHostPath(path);
  // The description is moved away here, so this must stay behind the reader's construction, which
  // copies it. A file without an id is not recorded and cannot be matched later.
  if (auto id = HostFileId(path)) inputs_.push_back({*id, std::move(description)});
  return reader;
}

LineWriter& OpenFile::CreateWriter(std::string_view name, std::string_view role,
                                   std::string& warning) {
  assert(!IsOpen());
  NameCheck check = CheckName(name);
  std::string description = DescriptionOf(name, check, role);
  std::string path = HostPathOf(check, NameUse::kCreateOrReplace, description);
  RefuseUntrustedLinks(path, NameUse::kCreateOrReplace, description);
  // Must come before CreateHostOutput, since creating would empty an input before it was
  // recognised. Ids are compared, not names, so a second spelling of the same file is caught too.
  if (auto id = HostFileId(path)) {
    for (const Input& input : inputs_) {
      if (input.id == *id) {
        throw Failure(description + " is the " + input.description + ": not written");
      }
    }
    for (const Input& output : outputs_) {
      if (output.id == *id) {
        warnings_.push_back(description + " is the " + output.description +
                            ": the file holds the last one written alone");
      }
    }
  }
  // Kept for Close, which needs both to record the finished file.
  writer_path_ = path;
  writer_description_ = description;
  HostOutput output = CreateHostOutput(path, description);
  warning = std::move(output.warning);
  return writer_.emplace(std::move(output.sink));
}

namespace {

// Forgets the writer even when closing it fails: it closed itself.
struct ForgetWriter {
  std::optional<LineWriter>& writer;
  // Runs during the unwinding as well, so after a failed Close IsOpen no longer sees a writer and
  // another file can be opened.
  ~ForgetWriter() { writer.reset(); }
};

}  // namespace

void OpenFile::Close() {
  reader_.reset();
  if (writer_) {
    {
      ForgetWriter forget{writer_};
      writer_->Close();
    }
    // Looked up after closing, when the file surely has been created. If Close throws, this is
    // skipped and the failed output is not recorded.
    if (auto id = HostFileId(writer_path_)) outputs_.push_back({*id, writer_description_});
  }
}

// Unlike Close, records nothing in outputs_, so writing the same file later brings no warning.
void OpenFile::Abandon() {
  reader_.reset();
  if (writer_) {
    ForgetWriter forget{writer_};
    writer_->Abandon();
  }
}

}  // namespace brelvik
