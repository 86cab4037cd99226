#pragma once
// The replace rule, written once over the host's primitives: a bulletin is written
// aside and takes the old one's place only when it is complete and on the disk.
#include <cstdint>
#include <memory>
#include <string>

#include "host/file_system.h"
#include "text/failure.h"
#include "text/line_writer.h"

namespace brelvik {

// A file for writing at `place` (where Locate led, a link followed to the file it names);
// throws Failure naming `description`. A regular file is written to a new file beside
// it, made and renamed through the place's directory, which takes over the old one's
// permissions (as root, its owner too) and replaces it only on Close, flushed to disk:
// until then, and after Abandon or a failed write, the old file is as it was. A device
// or FIFO is written in place, and so is a file that no new file may replace (its
// directory may not be written, or is sticky and the file another user's, or the file
// is mounted on its own), with a warning that says why and what that risks. Whatever
// opening it for output would refuse (a read-only file, a directory) fails here, before
// any new file exists. Files beside it that killed runs left (TemporaryName's, ours,
// held by no running run) are removed first. A stop noted while the new file went to
// disk gives it up and keeps the old one.
std::unique_ptr<ByteSink> CreateOutput(FileSystem& files, Place place,
                                       const std::string& description, Warnings& warnings);

// Why `place` would refuse a bulletin's output (a directory, a read-only file, one in
// use), asked without opening it; nothing when it would take it. CreateOutput refuses
// the same, so a run can ask for both bulletins before it writes either.
Result<void> CheckTakesOutput(FileSystem& files, const Place& place);

// The name of attempt `attempt` at a new file beside the file `name`:
// `.NAME.brelvik-` and 16 lowercase hex digits drawn from `seed`, a form no person types.
std::string TemporaryName(const std::string& name, std::uint64_t seed, int attempt);

// Whether `entry` is a name TemporaryName gives for `name`.
bool IsTemporaryName(const std::string& name, const std::string& entry);

}  // namespace brelvik
