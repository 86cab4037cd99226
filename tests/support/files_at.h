#pragma once
// The file rules reached by a path, as the run reaches them (walk, then open), for tests
// that start from a name.
#include <memory>
#include <string>

#include "files/replace.h"
#include "files/trust.h"
#include "files/walk.h"
#include "host/file_system.h"
#include "text/failure.h"

namespace brelvik::testing {

inline std::unique_ptr<ByteSink> CreateOutputAt(FileSystem& files, const std::string& path,
                                                const std::string& description,
                                                Warnings& warnings) {
  Result<Place> place = Walk(files, path, SafeSteps(files, FileUse::kWrite));
  if (!place) throw Cannot("create", description, place.problem().reason);
  return brelvik::CreateOutput(files, std::move(*place), description, warnings);
}

inline Result<std::unique_ptr<ByteSource>> OpenForReadingAt(FileSystem& files,
                                                            const std::string& path,
                                                            const std::string& description) {
  Result<Place> place = Walk(files, path, SafeSteps(files, FileUse::kRead));
  if (!place) return place.problem();
  Result<OpenedFile> opened = files.OpenForReading(*place, description);
  if (!opened) return opened.problem();
  return std::move(opened->source);
}

}  // namespace brelvik::testing
