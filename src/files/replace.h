#pragma once
// The replace rule, written once over the host's primitives: a bulletin is written
// aside and takes the old one's place only when it is complete and on the disk.
#include <memory>
#include <string>

#include "host/file_system.h"
#include "text/failure.h"
#include "text/line_writer.h"

namespace brelvik {

// A file for writing; throws Failure naming `description`. A regular file (new, or the
// file a symbolic link names) is written to a new file beside it, which takes over the
// old one's permissions (as root, its owner too) and replaces it only on Close, flushed
// to disk: until then, and after Abandon or a failed write, the old file is as it was.
// A device or FIFO is written in place, and so is a file in a directory we may not
// write, with a warning that says what that risks. Whatever opening the path for output
// would refuse (a read-only file, a directory) fails here, before any new file exists.
// Files beside it that killed runs left (TemporaryName's, held by no running run) are
// removed first. A stop noted while the new file went to disk gives it up and keeps the
// old one.
std::unique_ptr<ByteSink> CreateOutput(FileSystem& files, const std::string& path,
                                       const std::string& description, Warnings& warnings);

// The name of attempt `attempt` at a new file beside `target`, in its directory `dir`:
// `.NAME.brelvik-XXXXXX`, six letters or digits drawn from `seed`.
std::string TemporaryName(const std::string& dir, const std::string& target, std::uint64_t seed,
                          int attempt);

}  // namespace brelvik
