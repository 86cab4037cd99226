#pragma once
// A file system in memory, for the run and its file rules without a disk: names,
// contents, modes, owners, links, devices that fill, and any primitive made to fail on
// a given path. It spells names as POSIX does ('/' levels, case kept) and words its
// problems as Linux does, so tests compare the same messages on every host.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/file_system.h"

namespace brelvik::testing {

class MemoryFileSystem : public FileSystem {
 public:
  // The primitives a test can make fail.
  enum class Step { kOpen, kCreate, kWrite, kSync, kClose, kRename, kRemove, kList };

  // Starts with the directory `current` (and its parents), the current directory.
  explicit MemoryFileSystem(std::string current = "/board");

  void AddDirectory(const std::string& path, std::uint32_t mode = 0755);
  void AddFile(const std::string& path, std::string bytes, std::uint32_t mode = 0644);
  void AddLink(const std::string& path, std::string target);
  // A device (or FIFO) that takes `room` bytes, then is full.
  void AddDevice(const std::string& path, std::size_t room = SIZE_MAX);
  void SetOwner(const std::string& path, std::uint32_t owner);
  void SetGroup(const std::string& path, std::uint32_t group);
  void SetMode(const std::string& path, std::uint32_t mode);
  void SetUser(std::uint32_t user) { user_ = user; }
  void SetAccessAcl(const std::string& path, std::vector<AclEntry> acl);
  // The names the file has (its hard links), as its status says.
  void SetLinkCount(const std::string& path, std::uint64_t links);
  void SetMountedOnItsOwn(const std::string& path);
  // The fake user database: `user` is in `group` (as a member or by its primary group).
  void AddToGroup(std::uint32_t group, std::uint32_t user) { members_[group].push_back(user); }
  // Regular files together take `room` more bytes, then the disk is full.
  void SetDiskRoom(std::size_t room) { disk_room_ = room; }
  // `step` on `path` (as the primitive is given it, made absolute) fails with `reason`.
  void Fail(Step step, const std::string& path, std::string reason);

  bool Exists(const std::string& path) const;
  std::string Read(const std::string& path) const;  // a regular file's bytes
  std::uint32_t ModeOf(const std::string& path) const;
  std::uint32_t OwnerOf(const std::string& path) const;
  std::uint32_t GroupOf(const std::string& path) const;
  bool IsLink(const std::string& path) const;
  // The names in `dir`, in byte order.
  std::vector<std::string> Names(const std::string& dir) const;
  // The bytes a device took.
  std::string DeviceBytes(const std::string& path) const;
  // A file that CreateNew made, and whose writer has not gone.
  bool IsHeld(const std::string& path) const;
  // What `path` names, links followed: for a test to compare with what a walk found.
  Result<FileStatus> Status(const std::string& path);

  Result<FileStatus> EntryStatus(const std::string& path) override;
  Result<std::string> CurrentDirectory(std::string_view drive = {}) override;
  Result<WalkStart> StartWalk(const std::string& path) override;
  Result<std::unique_ptr<Directory>> OpenRoot() override;
  Result<std::unique_ptr<Directory>> OpenParent(Directory& dir) override;
  Result<std::unique_ptr<Directory>> OpenDirectoryAt(Directory& dir,
                                                     const std::string& name) override;
  Result<FileStatus> StatusAt(Directory& dir, const std::string& name) override;
  Result<std::string> ReadLinkAt(Directory& dir, const std::string& name) override;
  // As on Linux, the links under /proc/ are the kernel's for open files.
  bool HoldsKernelLinks(const std::string& dir_path) const override {
    return dir_path.starts_with("/proc/");
  }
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
  std::uint32_t User() const override { return user_; }
  std::string UserName(std::uint32_t user) const override { return "user " + std::to_string(user); }
  std::string GroupName(std::uint32_t group) const override {
    return "group " + std::to_string(group);
  }
  bool OnlyRootIn(std::uint32_t group) const override;
  NameHost Spelling() const override { return NameHost::kPosix; }

  struct Node {
    FileKind kind = FileKind::kRegular;
    std::string bytes;  // a file's contents, a link's target, what a device took
    std::uint32_t mode = 0644;
    std::uint32_t owner = 1000;
    std::uint32_t group = 1000;
    std::size_t room = SIZE_MAX;  // a device's
    std::uint64_t id = 0;
    std::vector<AclEntry> acl;
    std::uint64_t links = 1;
    bool mount_root = false;
  };

 private:
  friend class MemoryFile;

  // `path` made absolute with its "." and ".." resolved, links followed on every level
  // but (unless `follow_last`) the last; empty when a level is missing or not a directory.
  Result<std::string> Resolve(const std::string& path, bool follow_last) const;
  std::string Absolute(const std::string& path) const;
  Result<void> Check(Step step, const std::string& path) const;
  Result<FileStatus> StatusOfNode(const std::string& resolved) const;
  Result<void> MayChangeDirectoryOf(const std::string& resolved) const;
  Node* Find(const std::string& resolved);
  const Node* Find(const std::string& resolved) const;
  Node& Add(const std::string& path, Node node);

  std::string current_;
  std::map<std::string, Node> nodes_;  // by absolute path; "/" is the root
  std::map<std::pair<Step, std::string>, std::string> failures_;
  std::uint32_t user_ = 1000;
  std::size_t disk_room_ = SIZE_MAX;
  std::uint64_t next_id_ = 1;
  std::map<std::uint64_t, int> held_;
  std::map<std::uint32_t, std::vector<std::uint32_t>> members_;  // files that CreateNew made, while their writer lives
};

}  // namespace brelvik::testing
