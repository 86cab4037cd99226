#include "run/open_file.h"

#include <cassert>
#include <string>

#include "host/host.h"
#include "text/failure.h"
#include "text/file_names.h"

namespace brelvik {

namespace {

// How messages name a file: its role and its name in the 8.3 form the rules give it (as
// written when it breaks them, since then nothing was looked up), and `where`.
std::string DescriptionOf(std::string_view name, std::string_view role, std::string_view where) {
  NameCheck check = NormalizeFileName(name);
  std::string description =
      FileDescription(role, check.error.empty() ? LookedUpName(check.name) : name);
  if (!where.empty()) description.append(" ").append(where);
  return description;
}

// The host's path for a name, or Failure("cannot <verb> <description>: <why>").
std::string HostPathOf(std::string_view name, NameUse use, const std::string& description) {
  const char* verb = use == NameUse::kOpenExisting ? "cannot open " : "cannot create ";
  NameCheck check = NormalizeFileName(name);
  if (!check.error.empty()) throw Failure(verb + description + ": " + check.error);
  HostPath host = FindHostPath(check.name, use);
  if (!host.error.empty()) throw Failure(verb + description + ": " + host.error);
  return host.path;
}

// As root, a settings file or bulletin behind another user's link is not used.
void RefuseUntrustedLinks(const std::string& path, NameUse use, const std::string& description) {
  std::string link = RefusedLink(path);
  if (link.empty()) return;
  const char* verb = use == NameUse::kOpenExisting ? "cannot open " : "cannot create ";
  throw Failure(verb + description + ": " + link);
}

}  // namespace

LineReader& OpenFile::OpenReader(std::string_view name, std::string_view role) {
  return Open(name, DescriptionOf(name, role, {}), false);
}

LineReader& OpenFile::OpenReader(std::string_view name, std::string_view role,
                                 std::string_view typed) {
  return Open(typed, DescriptionOf(name, role, {}), false);
}

LineReader& OpenFile::OpenSettingsReader(std::string_view name, std::string_view role) {
  return Open(name, DescriptionOf(name, role, "in " + HostCurrentDirectory()), true);
}

LineReader& OpenFile::Open(std::string_view typed, std::string description, bool settings) {
  assert(!IsOpen());
  std::string path = HostPathOf(typed, NameUse::kOpenExisting, description);
  if (settings) RefuseUntrustedLinks(path, NameUse::kOpenExisting, description);
  LineReader& reader = reader_.emplace(OpenHostInput(path, description), description);
  if (auto id = HostFileId(path)) inputs_.push_back({*id, std::move(description)});
  return reader;
}

LineWriter& OpenFile::CreateWriter(std::string_view name, std::string_view role,
                                   std::string& warning) {
  assert(!IsOpen());
  std::string description = DescriptionOf(name, role, {});
  std::string path = HostPathOf(name, NameUse::kCreateOrReplace, description);
  RefuseUntrustedLinks(path, NameUse::kCreateOrReplace, description);
  if (auto id = HostFileId(path)) {
    for (const Input& input : inputs_) {
      if (input.id == *id) {
        throw Failure(description + " is the " + input.description + ": not written");
      }
    }
  }
  HostOutput output = CreateHostOutput(path, description);
  warning = std::move(output.warning);
  return writer_.emplace(std::move(output.sink), std::move(description));
}

namespace {

// Forgets the writer even when closing it fails: it closed itself.
struct ForgetWriter {
  std::optional<LineWriter>& writer;
  ~ForgetWriter() { writer.reset(); }
};

}  // namespace

void OpenFile::Close() {
  reader_.reset();
  if (writer_) {
    ForgetWriter forget{writer_};
    writer_->Close();
  }
}

void OpenFile::Abandon() {
  reader_.reset();
  if (writer_) {
    ForgetWriter forget{writer_};
    writer_->Abandon();
  }
}

}  // namespace brelvik
