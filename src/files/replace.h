#pragma once
// The replace rule, written once over the host's primitives: a bulletin is written
// aside and takes the old one's place only when it is complete and on the disk.
#include <memory>
#include <string>

#include "host/file_system.h"
#include "text/line_writer.h"

namespace brelvik {

// A file for writing; throws Failure naming `description`. A regular file (new, or the
// file a symbolic link names) is written to a new file beside it, which takes over the
// old one's permissions (as root, its owner too) and replaces it only on Close, flushed
// to disk: until then, and after Abandon or a failed write, the old file is as it was.
// A device or FIFO, and a file in a directory we may not write, is written in place.
// Whatever opening the path for output would refuse (a read-only file, a directory)
// fails here, before any new file exists.
std::unique_ptr<ByteSink> CreateOutput(FileSystem& files, const std::string& path,
                                       const std::string& description);

// The name of attempt `attempt` at a new file beside `target`, in its directory `dir`:
// `.NAME.brelvik-XXXXXX`, six letters or digits drawn from `seed`.
std::string TemporaryName(const std::string& dir, const std::string& target, std::uint64_t seed,
                          int attempt);

}  // namespace brelvik
