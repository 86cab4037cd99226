#include "run/open_file.h"

#include <cassert>
#include <string>

#include "host/host.h"
#include "text/failure.h"
#include "text/file_names.h"

namespace brelvik {

namespace {

// The host's path for a name, or Failure("cannot <verb> <description>: <why>").
// `description` is set first: the role and the name as looked up (as written when the
// name breaks the rules, since nothing was looked up).
std::string HostPathOf(std::string_view name, NameUse use, std::string_view role,
                       std::string_view where, std::string& description) {
  const char* verb = use == NameUse::kOpenExisting ? "cannot open " : "cannot create ";
  NameCheck check = NormalizeFileName(name);
  description = FileDescription(role, check.error.empty() ? LookedUpName(check.name) : name);
  if (!where.empty()) description.append(" ").append(where);
  if (!check.error.empty()) throw Failure(verb + description + ": " + check.error);
  HostPath host = FindHostPath(check.name, use);
  if (!host.error.empty()) throw Failure(verb + description + ": " + host.error);
  return host.path;
}

}  // namespace

LineReader& OpenFile::OpenReader(std::string_view name, std::string_view role,
                                 std::string_view where) {
  assert(!IsOpen());
  std::string description;
  std::string path = HostPathOf(name, NameUse::kOpenExisting, role, where, description);
  return reader_.emplace(OpenHostInput(path, description), std::move(description));
}

LineWriter& OpenFile::CreateWriter(std::string_view name, std::string_view role) {
  assert(!IsOpen());
  std::string description;
  std::string path = HostPathOf(name, NameUse::kCreateOrReplace, role, {}, description);
  return writer_.emplace(CreateHostOutput(path, description), std::move(description));
}

void OpenFile::Close() {
  reader_.reset();
  if (writer_) {
    // Forget the writer even when its last write fails: it closed itself.
    struct Forget {
      std::optional<LineWriter>& writer;
      ~Forget() { writer.reset(); }
    } forget{writer_};
    writer_->Close();
  }
}

}  // namespace brelvik
