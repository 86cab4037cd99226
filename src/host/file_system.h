#pragma once
// The host's file primitives behind one interface, so that the rules above them
// (files/: the name lookup, the replace rule) are written once and tests can run the
// whole program on a file system in memory (tests/support/memory_file_system.h). Each
// primitive does one thing the host does and words its own problems; none knows a
// board, a bulletin or a temporary file.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "board/file_names.h"
#include "text/line_reader.h"
#include "text/result.h"

namespace brelvik {

// Which file a path names (device and inode; on Windows volume and file index).
struct FileId {
  std::uint64_t device = 0;
  std::uint64_t file = 0;
  friend bool operator==(const FileId&, const FileId&) = default;
};

enum class FileKind { kRegular, kDirectory, kLink, kOther };  // other: a device, a FIFO

struct FileStatus {
  FileKind kind = FileKind::kRegular;
  std::uint32_t mode = 0;  // permission bits with set-id and sticky (07777)
  std::uint32_t owner = 0;
  std::uint32_t group = 0;
  FileId id;
};

inline constexpr std::uint32_t kStickyBit = 01000;

// A file held with an exclusive advisory lock; released when it goes.
class FileLock {
 public:
  explicit FileLock(FileId held) : id(held) {}
  virtual ~FileLock() = default;
  const FileId id;  // the file held, whatever name it has now
};

// A file open for writing. One made by CreateNew is held (LockIfFree fails on it) until
// this object goes, Close or not: through the rename that gives it its name.
class WritableFile {
 public:
  virtual ~WritableFile() = default;  // closes it, if still open, without a word
  // All `size` bytes, or the problem; a disk that takes nothing is full.
  virtual Result<void> Write(const char* data, std::size_t size) = 0;
  // Its blocks on the disk.
  virtual Result<void> Sync() = 0;
  virtual Result<void> Close() = 0;
  // The permissions of `old` and, when we are `old`'s owner's superuser, its owner and
  // group. Best effort: a file system that keeps none refuses, and then they do not matter.
  virtual void TakeOwnerAndMode(const FileStatus& old) = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // An existing file for reading; its read failures name `description`.
  virtual Result<std::unique_ptr<ByteSource>> OpenForReading(const std::string& path,
                                                             const std::string& description) = 0;
  // A new file made by this call alone (O_EXCL) and held for the caller: kExists when the
  // name is taken, or when another took the new file for a leftover and holds or
  // removed it before it was held.
  virtual Result<std::unique_ptr<WritableFile>> CreateNew(const std::string& path,
                                                          std::uint32_t mode) = 0;
  // The file opened where it is, created or emptied.
  virtual Result<std::unique_ptr<WritableFile>> OpenInPlace(const std::string& path) = 0;
  // The names in `directory` on its disk. A file system that cannot sync a directory
  // is no problem; a disk that fails to is.
  virtual Result<void> SyncDirectory(const std::string& directory) = 0;
  // `from` takes `to`'s name, replacing what had it.
  virtual Result<void> Rename(const std::string& from, const std::string& to) = 0;
  virtual Result<void> Remove(const std::string& path) = 0;
  // What `path` names, symbolic links followed.
  virtual Result<FileStatus> Status(const std::string& path) = 0;
  // The entry itself, a link not followed: whether an entry has exactly this name.
  virtual Result<FileStatus> EntryStatus(const std::string& path) = 0;
  // Where a symbolic link points, as it is written; a problem when `path` is none.
  virtual Result<std::string> ReadLink(const std::string& path) = 0;
  virtual Result<std::vector<std::string>> ListDirectory(const std::string& directory) = 0;
  // The regular file at `path` (a link not followed) held, if no one holds it: the way
  // to tell what a killed run left from what a running run writes.
  virtual Result<std::unique_ptr<FileLock>> LockIfFree(const std::string& path) = 0;
  // Whether opening `path` to write would be refused, asked without opening it.
  virtual Result<void> CheckWritable(const std::string& path) = 0;
  // The current directory (of `drive`, on a host that has drives).
  virtual Result<std::string> CurrentDirectory(std::string_view drive = {}) = 0;
  // The effective user; 0 is the superuser. On a host without owners every file is
  // this user's, and it is no superuser.
  virtual std::uint32_t User() const = 0;
  // A user as messages name one: "user 1001 (bob)".
  virtual std::string UserName(std::uint32_t user) const = 0;

  // How this host spells names: whether it matches them without regard to case itself,
  // the directory the name's first `levels` levels name (ending in a separator, or
  // empty), the directory part of a path, its words for what the rules above refuse, and
  // why a file in `dir` is written in place when no new file may be made there
  // (`refusal`), with what the sysop can do.
  virtual bool MatchesCaseItself() const = 0;
  virtual std::string DirectoryPath(const FileName& name, std::size_t levels) const = 0;
  virtual std::string DirectoryOf(const std::string& path) const = 0;
  virtual std::string Reason(ProblemKind kind) const = 0;
  virtual std::string WhyInPlace(const std::string& dir, const Problem& refusal) = 0;
};

// This host's disk: posix.cpp or windows.cpp.
class DiskFileSystem : public FileSystem {
 public:
  Result<std::unique_ptr<ByteSource>> OpenForReading(const std::string& path,
                                                     const std::string& description) override;
  Result<std::unique_ptr<WritableFile>> CreateNew(const std::string& path,
                                                  std::uint32_t mode) override;
  Result<std::unique_ptr<WritableFile>> OpenInPlace(const std::string& path) override;
  Result<void> SyncDirectory(const std::string& directory) override;
  Result<void> Rename(const std::string& from, const std::string& to) override;
  Result<void> Remove(const std::string& path) override;
  Result<FileStatus> Status(const std::string& path) override;
  Result<FileStatus> EntryStatus(const std::string& path) override;
  Result<std::string> ReadLink(const std::string& path) override;
  Result<std::vector<std::string>> ListDirectory(const std::string& directory) override;
  Result<std::unique_ptr<FileLock>> LockIfFree(const std::string& path) override;
  Result<void> CheckWritable(const std::string& path) override;
  Result<std::string> CurrentDirectory(std::string_view drive = {}) override;
  std::uint32_t User() const override;
  std::string UserName(std::uint32_t user) const override;
  bool MatchesCaseItself() const override;
  std::string DirectoryPath(const FileName& name, std::size_t levels) const override;
  std::string DirectoryOf(const std::string& path) const override;
  std::string Reason(ProblemKind kind) const override;
  std::string WhyInPlace(const std::string& dir, const Problem& refusal) override;
};

}  // namespace brelvik
