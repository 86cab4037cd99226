#pragma once
// The host's file primitives, cut by job into small interfaces, so that the rules above
// them (files/: the walk, the trust rule, the name lookup, the replace rule) are written
// once and tests can run the whole program on a file system in memory
// (tests/support/memory_file_system.h). Each primitive does one thing the host does and
// words its own problems; none knows a board, a bulletin or a temporary file.
#include <cstdint>
#include <memory>
#include <optional>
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

// One entry of a file's access ACL, as Linux keeps it (the system.posix_acl_access
// attribute): whom it names, and the rights (4 read, 2 write, 1 search).
enum class AclTag : std::uint16_t {
  kOwner = 0x01,
  kUser = 0x02,
  kOwningGroup = 0x04,
  kGroup = 0x08,
  kMask = 0x10,
  kOthers = 0x20,
};
struct AclEntry {
  AclTag tag;
  std::uint16_t rights;
  std::uint32_t id;  // the user or group a kUser or kGroup entry names
  friend bool operator==(const AclEntry&, const AclEntry&) = default;
};

struct FileStatus {
  FileKind kind = FileKind::kRegular;
  std::uint32_t mode = 0;  // permission bits with set-id and sticky (07777)
  std::uint32_t owner = 0;
  std::uint32_t group = 0;
  FileId id;
  std::uint64_t links = 1;  // the names it has
  // Its access ACL, empty when it has none. Read for runs as root, the only ones that
  // ask who else may write a file; another user's run has none.
  std::vector<AclEntry> acl;
  bool mount_root = false;  // mounted on its own (a bind mount of this file or directory)
  friend bool operator==(const FileStatus&, const FileStatus&) = default;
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
  // False when the file has another group than `old` (the user may not give it that one).
  virtual bool TakeOwnerAndMode(const FileStatus& old) = 0;
};

// An open directory: where a file is opened, made, renamed or removed, so that its name
// is looked up in the directory that was walked to and checked, never again from the root.
class Directory {
 public:
  virtual ~Directory() = default;
};

// Where a path leads: the directory that holds its last entry, open, and that entry.
struct Place {
  // Shared, so that the run can still ask after a bulletin's rename what has its name.
  std::shared_ptr<Directory> dir;
  std::string dir_path;  // that directory, absolute and without links, for messages
  std::string name;      // the entry's name in it
  // The entry itself (for a kernel link, what it opens); none when nothing has the name.
  std::optional<FileStatus> entry;
  // The entry is a link the kernel makes for an open file (/proc/self/fd/1, reached from
  // /dev/stdout): it is opened through, never replaced.
  bool kernel_link = false;
};

// A file opened for reading, with what its descriptor says it is.
struct OpenedFile {
  std::unique_ptr<ByteSource> source;
  FileStatus status;
};

// Where a walk (files/walk.h) starts for a host's path: the directory its first level is
// in, open, and the levels to take from there.
struct WalkStart {
  std::unique_ptr<Directory> dir;
  std::string dir_path;  // that directory for messages, ending in a separator
  std::vector<std::string> levels;
  bool relative = false;  // `dir` is the current directory, whose own levels are above it
  char separator = '/';   // what joins the levels in messages
};

// The walk's primitives: files/walk.h takes a path level by level over them, so that
// every host is walked, and checked, by the same code. None follows a link.
class WalkPrimitives {
 public:
  virtual ~WalkPrimitives() = default;
  // Where `path` starts (for a host without links or owners: its directory, and its
  // last level); an empty path names nothing.
  virtual Result<WalkStart> StartWalk(const std::string& path) = 0;
  // The root of the tree, where an absolute link goes on.
  virtual Result<std::unique_ptr<Directory>> OpenRoot() = 0;
  // The directory `dir` is in; the root's is the root.
  virtual Result<std::unique_ptr<Directory>> OpenParent(Directory& dir) = 0;
  // The directory `name` in `dir`; a link there is refused, not followed.
  virtual Result<std::unique_ptr<Directory>> OpenDirectoryAt(Directory& dir,
                                                             const std::string& name) = 0;
  // The entry `name` in `dir`, a link not followed; an empty name is `dir` itself, as
  // its descriptor says.
  virtual Result<FileStatus> StatusAt(Directory& dir, const std::string& name) = 0;
  // Where the link `name` in `dir` points; a link that points nowhere names nothing.
  virtual Result<std::string> ReadLinkAt(Directory& dir, const std::string& name) = 0;
  // Whether the links in the directory `dir_path` are the kernel's for open files
  // (/proc/self/fd/1, reached from /dev/stdout): opened through, never replaced.
  virtual bool HoldsKernelLinks(const std::string& dir_path) const = 0;
  // What the kernel link `name` in `dir` opens.
  virtual Result<FileStatus> KernelLinkTargetAt(Directory& dir, const std::string& name) = 0;
};

// What the lookup of a board's name asks besides the walk (files/name_lookup.h).
class NameProbes {
 public:
  virtual ~NameProbes() = default;
  // The entry `path` names itself, a link not followed: whether the host has a name
  // exactly as written, before the board's rules are asked.
  virtual Result<FileStatus> EntryStatus(const std::string& path) = 0;
  // The current directory (of `drive`, on a host that has drives).
  virtual Result<std::string> CurrentDirectory(std::string_view drive = {}) = 0;
  // How this host's paths are spelt: POSIX's (`/`, case kept, no drives) or Windows'
  // (drives, `\`, names matched without regard to case by the host itself).
  virtual NameHost Spelling() const = 0;
};

// A file opened at the place a walk led to.
class FileOpens {
 public:
  virtual ~FileOpens() = default;
  // The file at `place` for reading; its read failures name `description`. Nothing
  // there is the host's own "no such file".
  virtual Result<OpenedFile> OpenForReading(const Place& place, const std::string& description) = 0;
  // A new file made by this call alone (O_EXCL) and held for the caller: kExists when the
  // name is taken, or when another took the new file for a leftover and holds or
  // removed it before it was held.
  virtual Result<std::unique_ptr<WritableFile>> CreateNew(Directory& dir, const std::string& name,
                                                          std::uint32_t mode) = 0;
  // The file at `place` opened where it is, created or emptied. A write to one that is
  // not a regular file (a FIFO, a device) waits for room with the stop signals open.
  virtual Result<std::unique_ptr<WritableFile>> OpenInPlace(const Place& place) = 0;
};

// The entries of an open directory, as the replace rule changes them.
class DirectoryEntries {
 public:
  virtual ~DirectoryEntries() = default;
  virtual Result<std::vector<std::string>> ListDirectory(Directory& dir) = 0;
  // The names in `dir` on its disk. A file system that cannot sync a directory is no
  // problem; a disk that fails to is.
  virtual Result<void> SyncDirectory(Directory& dir) = 0;
  // `from` takes `to`'s name in `dir`, replacing what had it.
  virtual Result<void> Rename(Directory& dir, const std::string& from, const std::string& to) = 0;
  virtual Result<void> Remove(Directory& dir, const std::string& name) = 0;
  // The regular file `name` in `dir` (a link not followed) held, if no one holds it: the
  // way to tell what a killed run left from what a running run writes.
  virtual Result<std::unique_ptr<FileLock>> LockIfFree(Directory& dir, const std::string& name) = 0;
  // Whether opening `name` in `dir`, a `kind` as the walk found it, to write would be
  // refused, asked without opening it: a directory always is.
  virtual Result<void> CheckWritable(Directory& dir, const std::string& name, FileKind kind) = 0;
};

// Who runs, and how messages name a user or a group (files/trust.h).
class Users {
 public:
  virtual ~Users() = default;
  // The effective user; 0 is the superuser. On a host without owners every file is
  // this user's, and it is no superuser.
  virtual std::uint32_t User() const = 0;
  // A user or a group as messages name one: "user 1001 (bob)", "group 50 (staff)".
  virtual std::string UserName(std::uint32_t user) const = 0;
  virtual std::string GroupName(std::uint32_t group) const = 0;
  // Whether `group` holds no user but the superuser: no member in the group database,
  // and no user but the superuser with it as primary group in the user database.
  virtual bool OnlyRootIn(std::uint32_t group) const = 0;
};

// Every primitive a run asks of a host, each rule above taking the part it needs.
class FileSystem : public WalkPrimitives,
                   public NameProbes,
                   public FileOpens,
                   public DirectoryEntries,
                   public Users {};

// This host's disk: posix.cpp or windows.cpp.
class DiskFileSystem : public FileSystem {
 public:
  Result<FileStatus> EntryStatus(const std::string& path) override;
  Result<std::string> CurrentDirectory(std::string_view drive = {}) override;
  Result<WalkStart> StartWalk(const std::string& path) override;
  Result<std::unique_ptr<Directory>> OpenRoot() override;
  Result<std::unique_ptr<Directory>> OpenParent(Directory& dir) override;
  Result<std::unique_ptr<Directory>> OpenDirectoryAt(Directory& dir,
                                                     const std::string& name) override;
  Result<FileStatus> StatusAt(Directory& dir, const std::string& name) override;
  Result<std::string> ReadLinkAt(Directory& dir, const std::string& name) override;
  bool HoldsKernelLinks(const std::string& dir_path) const override;
  Result<FileStatus> KernelLinkTargetAt(Directory& dir, const std::string& name) override;
  Result<std::vector<std::string>> ListDirectory(Directory& dir) override;
  Result<OpenedFile> OpenForReading(const Place& place, const std::string& description) override;
  Result<std::unique_ptr<WritableFile>> CreateNew(Directory& dir, const std::string& name,
                                                  std::uint32_t mode) override;
  Result<std::unique_ptr<WritableFile>> OpenInPlace(const Place& place) override;
  Result<void> SyncDirectory(Directory& dir) override;
  Result<void> Rename(Directory& dir, const std::string& from, const std::string& to) override;
  Result<void> Remove(Directory& dir, const std::string& name) override;
  Result<std::unique_ptr<FileLock>> LockIfFree(Directory& dir, const std::string& name) override;
  Result<void> CheckWritable(Directory& dir, const std::string& name, FileKind kind) override;
  std::uint32_t User() const override;
  std::string UserName(std::uint32_t user) const override;
  std::string GroupName(std::uint32_t group) const override;
  bool OnlyRootIn(std::uint32_t group) const override;
  NameHost Spelling() const override;
};

}  // namespace brelvik
