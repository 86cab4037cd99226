#pragma once
// Where a board's name is on a host: the names the host has first, then the board's
// rules (board/file_names.h), each rules level looked up without regard to case, never
// through its 8.3 form. Written once over the host's primitives.
#include <string>
#include <string_view>

#include "board/file_names.h"
#include "files/walk.h"
#include "host/file_system.h"
#include "text/result.h"

namespace brelvik {

enum class NameUse { kOpenExisting, kCreateOrReplace };

// The name under the board's rules, each level the host has exactly as written (a
// dangling symbolic link counts: it is an entry) taken as it is; on Windows a name in
// quotes is what stands between them.
Result<FileName> CheckName(NameProbes& files, std::string_view name);

// Where a name that passed the rules leads, looked up as it is walked (files/walk.h),
// each step handed to `check`. Its host levels are taken as they are; each other level is
// looked up in the directory the walk has come to: as written, then in capitals, then as
// the first entry in byte order that differs from it only in case. A level found none of
// these ways whose 8.3 form names an entry is refused (kInvalidName, naming both forms):
// the board would have read that other file. Otherwise a file that is to be created
// takes its last level as written, and a missing directory on its way is named
// (kNotFound, "there is no directory ..."); anything else is missing.
struct Located {
  Place place;
  std::string path;     // the host's path, each level as found
  bool exists = false;  // its last level names an entry (a dangling link counts)
};
// `found_last`, when given, says whether the last level was found, the walk stopped or not.
Result<Located> Locate(FileSystem& files, const FileName& name, NameUse use,
                       const StepCheck& check = {}, bool* found_last = nullptr);

}  // namespace brelvik
