/*
 * Keeps a whole file system in one map, nodes_, from absolute path to node, so that walks,
 * replacements and locks can run without a disk. Setup and query calls take path strings: some go
 * through Absolute, which works on the text alone, others through Resolve, which follows links in
 * the map. The calls made during a run take a Directory handle and a name, joined into the map's
 * key. Failures planned with Fail come back from Check, which most of the run's steps ask first.
 * Files being written and the lock test meet in held_, a count by node id, so a hold outlives a
 * rename.
 */
#include "support/memory_file_system.h"

#include <deque>
#include <optional>
#include <utility>

#include "text/failure.h"
#include "support/memory_source.h"

namespace brelvik::testing {

namespace {

// The wording Linux gives for ENOENT, ENOTDIR, EACCES and ENOSPC.
const char* const kNotFound = "No such file or directory";
const char* const kNotDirectory = "Not a directory";
const char* const kDenied = "Permission denied";
const char* const kFull = "No space left on device";

Problem NotFound() { return {ProblemKind::kNotFound, kNotFound}; }
Problem Denied() { return {ProblemKind::kDenied, kDenied}; }

// Expects a path that starts with '/'. "/a/b" gives "/a", "/a" gives "/", and "/" is its own
// parent, which keeps ".." at the root from climbing out.
std::string ParentOf(const std::string& absolute) {
  std::size_t slash = absolute.rfind('/');
  return slash == 0 ? "/" : absolute.substr(0, slash);
}

std::string BaseOf(const std::string& absolute) { return absolute.substr(absolute.rfind('/') + 1); }

// The root already ends in its slash; without the special case "a" in "/" would become "//a", a
// key nodes_ never holds.
std::string Join(const std::string& dir, const std::string& name) {
  return dir == "/" ? "/" + name : dir + "/" + name;
}

// Empty levels are dropped, so "/a//b/" gives "a" and "b". Whether the path was absolute is lost
// here, and callers test for the leading slash themselves. "." and ".." are kept for the caller to
// interpret.
std::deque<std::string> LevelsOf(const std::string& path) {
  std::deque<std::string> levels;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t stop = path.find('/', start);
    if (stop == std::string::npos) stop = path.size();
    if (stop > start) levels.push_back(path.substr(start, stop - start));
    start = stop + 1;
  }
  return levels;
}

}  // namespace

// A file being written: its bytes land in the node as they come, as on a disk.
class MemoryFile : public WritableFile {
 public:
  // `held` is the id of the node to count as held while this object lives; 0 holds nothing. The
  // file remembers its path, not its node, so each write looks the node up again and fails as not
  // found once the path was renamed or removed.
  MemoryFile(MemoryFileSystem& files, std::string path, std::uint64_t held = 0)
      : files_(files), path_(std::move(path)), held_(held) {
    if (held_ != 0) ++files_.held_[held_];
  }
  ~MemoryFile() override {
    // The entry is erased when its last holder goes, because the lock test asks whether the id is
    // present, not what its count is.
    if (held_ != 0 && --files_.held_[held_] == 0) files_.held_.erase(held_);
  }
  // A copy would give up the same hold a second time in its destructor.
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;

  Result<void> Write(const char* data, std::size_t size) override {
    // A planned failure comes before anything is stored, so such a write leaves the bytes and the
    // room as they were.
    if (auto failed = files_.Check(MemoryFileSystem::Step::kWrite, path_); !failed) return failed;
    MemoryFileSystem::Node* node = files_.Find(path_);
    if (node == nullptr) return NotFound();
    // Regular files draw on one room shared by the whole disk, while another kind of node has its
    // own. It is a reference, so the subtraction below lowers the right one.
    std::size_t& room = node->kind == FileKind::kRegular ? files_.disk_room_ : node->room;
    std::size_t taken = std::min(size, room);
    // SIZE_MAX means no limit and must stay as it is; subtracting from it would turn it into an
    // ordinary count.
    if (room != SIZE_MAX) room -= taken;
    node->bytes.append(data, taken);  // a device's too, for the test to read
    // What fitted has landed all the same: with room for 3, a write of 5 bytes stores 3, leaves
    // room 0 and then fails, as a disk that fills up midway.
    if (taken < size) return Problem{ProblemKind::kOther, kFull};
    return {};
  }
  Result<void> Sync() override { return files_.Check(MemoryFileSystem::Step::kSync, path_); }
  Result<void> Close() override { return files_.Check(MemoryFileSystem::Step::kClose, path_); }
  bool TakeOwnerAndMode(const FileStatus& old) override {
    MemoryFileSystem::Node* node = files_.Find(path_);
    if (node == nullptr) return true;
    node->mode = old.mode;
    node->group = old.group;
    // Only root may give a file to another owner, as on Linux; for other users the owner stays and
    // the call still reports true.
    if (files_.User() == 0) node->owner = old.owner;
    return true;
  }

 private:
  MemoryFileSystem& files_;
  std::string path_;
  std::uint64_t held_;
};

namespace {

// Carries the locked file's id and nothing more: taking one adds no entry to held_.
class MemoryLock : public FileLock {
 public:
  using FileLock::FileLock;
};

}  // namespace

// The root is put in the map directly, since Add would make the current user its owner. It must
// come before AddDirectory, which builds the levels above `current` down from it. Other methods
// use `current` as a ready map key, so it should be absolute and normalized.
MemoryFileSystem::MemoryFileSystem(std::string current) : current_(std::move(current)) {
  Node root;
  root.kind = FileKind::kDirectory;
  root.mode = 0755;
  root.owner = 0;
  root.id = next_id_++;
  nodes_["/"] = root;
  AddDirectory(current_);
}

// Puts a node at the path, replacing one already there, and makes missing directories above it
// first; AddDirectory calls back here, so the recursion climbs until it meets a level that exists.
// The id is always fresh and the owner is always the current user, whatever the given node said,
// so another owner has to be set afterwards.
MemoryFileSystem::Node& MemoryFileSystem::Add(const std::string& path, Node node) {
  std::string absolute = Absolute(path);
  if (absolute != "/" && !Find(ParentOf(absolute))) AddDirectory(ParentOf(absolute));
  node.id = next_id_++;
  node.owner = user_;
  return nodes_[absolute] = std::move(node);
}

void MemoryFileSystem::AddDirectory(const std::string& path, std::uint32_t mode) {
  // A node already there is left alone with its own mode, so asking twice does no harm.
  if (Find(Absolute(path))) return;
  Node node;
  node.kind = FileKind::kDirectory;
  node.mode = mode;
  Add(path, node);
}

void MemoryFileSystem::AddFile(const std::string& path, std::string bytes, std::uint32_t mode) {
  Node node;
  node.bytes = std::move(bytes);
  node.mode = mode;
  Add(path, node);
}

// The target is stored as the link's bytes, unchecked: it may be relative or name nothing, and is
// only interpreted when Resolve or a walk reaches it.
void MemoryFileSystem::AddLink(const std::string& path, std::string target) {
  Node node;
  node.kind = FileKind::kLink;
  node.bytes = std::move(target);
  node.mode = 0777;
  Add(path, node);
}

// `room` is how many bytes the device accepts before its writes fail as full, apart from the
// disk's own room.
void MemoryFileSystem::AddDevice(const std::string& path, std::size_t room) {
  Node node;
  node.kind = FileKind::kOther;
  node.mode = 0666;
  node.room = room;
  Add(path, node);
}

// This setter and the ones after it find the node by the path's text, so a link named here is
// changed itself, not its target. A path with no node is passed over silently.
void MemoryFileSystem::SetOwner(const std::string& path, std::uint32_t owner) {
  if (Node* node = Find(Absolute(path))) node->owner = owner;
}

void MemoryFileSystem::SetGroup(const std::string& path, std::uint32_t group) {
  if (Node* node = Find(Absolute(path))) node->group = group;
}

void MemoryFileSystem::SetMode(const std::string& path, std::uint32_t mode) {
  if (Node* node = Find(Absolute(path))) node->mode = mode;
}

void MemoryFileSystem::SetAccessAcl(const std::string& path, std::vector<AclEntry> acl) {
  if (Node* node = Find(Absolute(path))) node->acl = std::move(acl);
}

void MemoryFileSystem::SetLinkCount(const std::string& path, std::uint64_t links) {
  if (Node* node = Find(Absolute(path))) node->links = links;
}

void MemoryFileSystem::SetMountedOnItsOwn(const std::string& path) {
  if (Node* node = Find(Absolute(path))) node->mount_root = true;
}

// Plans a failure that repeats on each matching call, as Check never removes it. The path must be
// the one the step checks: for a rename the new name, for a listing or a directory sync the
// directory, for an open through a kernel link the resolved target.
void MemoryFileSystem::Fail(Step step, const std::string& path, std::string reason) {
  failures_[{step, Absolute(path)}] = std::move(reason);
}

// Normalizes by text alone, without looking at nodes or links. With "/a/l" a link to "/b/c",
// "/a/l/.." gives "/a" here, where Resolve gives "/b".
std::string MemoryFileSystem::Absolute(const std::string& path) const {
  std::deque<std::string> levels = LevelsOf(path.starts_with('/') ? path : current_ + "/" + path);
  std::vector<std::string> kept;
  for (const std::string& level : levels) {
    if (level == ".") continue;
    if (level == "..") {
      // At the root there is nothing left to drop, so "/../a" is "/a".
      if (!kept.empty()) kept.pop_back();
      continue;
    }
    kept.push_back(level);
  }
  std::string absolute;
  for (const std::string& level : kept) absolute += "/" + level;
  return absolute.empty() ? "/" : absolute;
}

// Walks level by level from the root, with `levels` as the queue of what is still to do and `at`
// as the link-free path reached so far. The last level need not exist: its path is returned, and
// the caller finds out by looking it up. A missing level in the middle fails on the next round,
// when it is needed as a directory.
Result<std::string> MemoryFileSystem::Resolve(const std::string& path, bool follow_last) const {
  std::deque<std::string> levels = LevelsOf(path.starts_with('/') ? path : current_ + "/" + path);
  std::string at = "/";
  int hops = 0;
  while (!levels.empty()) {
    std::string level = levels.front();
    levels.pop_front();
    if (level == ".") continue;
    if (level == "..") {
      at = ParentOf(at);
      continue;
    }
    const Node* dir = Find(at);
    if (dir == nullptr) return NotFound();
    if (dir->kind != FileKind::kDirectory) return Problem{ProblemKind::kOther, kNotDirectory};
    std::string next = Join(at, level);
    const Node* node = Find(next);
    // A link with levels after it must be followed to go on; a last one is followed only on
    // request, which is the difference between Status and EntryStatus.
    if (node != nullptr && node->kind == FileKind::kLink && (!levels.empty() || follow_last)) {
      // Forty links are followed and the next one fails, so a link to itself ends here instead of
      // looping forever.
      if (++hops > 40) return Problem{ProblemKind::kOther, "Too many levels of symbolic links"};
      std::deque<std::string> target = LevelsOf(node->bytes);
      // For a relative target `at` is still the directory that holds the link, which is where such
      // a target starts.
      if (node->bytes.starts_with('/')) at = "/";
      // The target's levels go before the remaining ones: with "l" a link to "x/y", "l/z"
      // continues as "x", "y", "z".
      levels.insert(levels.begin(), target.begin(), target.end());
      continue;
    }
    at = next;
  }
  return at;
}

Result<void> MemoryFileSystem::Check(Step step, const std::string& path) const {
  auto failure = failures_.find({step, Absolute(path)});
  if (failure == failures_.end()) return {};
  // The kind is chosen by the exact reason text; another wording of busy would come back as
  // kOther.
  const bool busy = failure->second == "Device or resource busy";
  return Problem{busy ? ProblemKind::kBusy : ProblemKind::kOther, failure->second};
}

// Creating, renaming and removing change the directory, not the file, so its write bit decides.
// Only the owner's bit is read, whoever the owner is, and user 0 passes regardless.
Result<void> MemoryFileSystem::MayChangeDirectoryOf(const std::string& resolved) const {
  const Node* dir = Find(ParentOf(resolved));
  if (dir == nullptr) return NotFound();
  if (dir->kind != FileKind::kDirectory) return Problem{ProblemKind::kOther, kNotDirectory};
  if (user_ != 0 && (dir->mode & 0200) == 0) return Denied();
  return {};
}

MemoryFileSystem::Node* MemoryFileSystem::Find(const std::string& resolved) {
  auto node = nodes_.find(resolved);
  return node == nodes_.end() ? nullptr : &node->second;
}

const MemoryFileSystem::Node* MemoryFileSystem::Find(const std::string& resolved) const {
  auto node = nodes_.find(resolved);
  return node == nodes_.end() ? nullptr : &node->second;
}

// Goes by the text, so a link to nothing exists, while a file reached through a linked directory
// is not found under that path.
bool MemoryFileSystem::Exists(const std::string& path) const {
  return Find(Absolute(path)) != nullptr;
}

std::string MemoryFileSystem::Read(const std::string& path) const {
  auto resolved = Resolve(path, true);
  const Node* node = resolved ? Find(*resolved) : nullptr;
  // The marker lets a test tell a missing file from an empty one.
  return node == nullptr ? "<missing>" : node->bytes;
}

std::uint32_t MemoryFileSystem::ModeOf(const std::string& path) const {
  auto resolved = Resolve(path, true);
  const Node* node = resolved ? Find(*resolved) : nullptr;
  // A missing node also gives 0, here and in the owner and group queries below, so a 0 alone
  // doesn't prove that the node is there.
  return node == nullptr ? 0 : node->mode;
}

std::uint32_t MemoryFileSystem::OwnerOf(const std::string& path) const {
  auto resolved = Resolve(path, true);
  const Node* node = resolved ? Find(*resolved) : nullptr;
  return node == nullptr ? 0 : node->owner;
}

std::uint32_t MemoryFileSystem::GroupOf(const std::string& path) const {
  auto resolved = Resolve(path, true);
  const Node* node = resolved ? Find(*resolved) : nullptr;
  return node == nullptr ? 0 : node->group;
}

bool MemoryFileSystem::IsLink(const std::string& path) const {
  const Node* node = Find(Absolute(path));
  return node != nullptr && node->kind == FileKind::kLink;
}

std::vector<std::string> MemoryFileSystem::Names(const std::string& dir) const {
  std::string absolute = Absolute(dir);
  std::vector<std::string> names;
  for (const auto& [path, node] : nodes_) {
    // The root is its own parent and would otherwise be listed in itself under an empty name.
    if (path != "/" && ParentOf(path) == absolute) names.push_back(BaseOf(path));
  }
  return names;
}

std::string MemoryFileSystem::DeviceBytes(const std::string& path) const {
  const Node* node = Find(Absolute(path));
  return node == nullptr ? "" : node->bytes;
}

namespace {

// A directory in memory is its absolute path: nothing there renames it under a run.
class MemoryDirectory : public Directory {
 public:
  explicit MemoryDirectory(std::string path) : path(std::move(path)) {}
  const std::string path;
};

// The cast is unchecked: the handle must have come from this file system.
const std::string& PathOf(Directory& dir) { return static_cast<MemoryDirectory&>(dir).path; }

}  // namespace

Result<FileStatus> MemoryFileSystem::StatusOfNode(const std::string& resolved) const {
  const Node* node = Find(resolved);
  if (node == nullptr) return NotFound();
  FileStatus status;
  status.kind = node->kind;
  status.mode = node->mode;
  status.owner = node->owner;
  status.group = node->group;
  // The same pair LockIfFree gives its lock, so a status and a lock of one file can be compared by
  // id.
  status.id = FileId{1, node->id};
  status.links = node->links;
  status.acl = node->acl;
  status.mount_root = node->mount_root;
  return status;
}

Result<FileStatus> MemoryFileSystem::Status(const std::string& path) {
  auto resolved = Resolve(path, true);
  if (!resolved) return resolved.problem();
  return StatusOfNode(*resolved);
}

Result<FileStatus> MemoryFileSystem::EntryStatus(const std::string& path) {
  auto resolved = Resolve(path, false);
  if (!resolved) return resolved.problem();
  return StatusOfNode(*resolved);
}


Result<std::string> MemoryFileSystem::CurrentDirectory(std::string_view) { return current_; }

// Only splits the path: levels are neither resolved nor checked, so links and ".." are left to the
// walk, which steps through the calls below.
Result<WalkStart> MemoryFileSystem::StartWalk(const std::string& path) {
  if (path.empty()) return NotFound();
  WalkStart start;
  std::deque<std::string> levels = LevelsOf(path);
  start.levels.assign(levels.begin(), levels.end());
  start.relative = !path.starts_with('/');
  start.dir_path = start.relative ? current_ + "/" : "/";
  start.dir = std::make_unique<MemoryDirectory>(start.relative ? current_ : "/");
  return start;
}

Result<std::unique_ptr<Directory>> MemoryFileSystem::OpenRoot() {
  return std::unique_ptr<Directory>(std::make_unique<MemoryDirectory>("/"));
}

Result<std::unique_ptr<Directory>> MemoryFileSystem::OpenParent(Directory& dir) {
  return std::unique_ptr<Directory>(std::make_unique<MemoryDirectory>(ParentOf(PathOf(dir))));
}

Result<std::unique_ptr<Directory>> MemoryFileSystem::OpenDirectoryAt(Directory& dir,
                                                                     const std::string& name) {
  const std::string path = Join(PathOf(dir), name);
  const Node* node = Find(path);
  if (node == nullptr) return NotFound();
  // A link is refused even when it leads to a directory, so the caller has to read it with
  // ReadLinkAt and take its steps itself.
  if (node->kind == FileKind::kLink) {
    return Problem{ProblemKind::kOther, "Too many levels of symbolic links"};
  }
  if (node->kind != FileKind::kDirectory) return Problem{ProblemKind::kOther, kNotDirectory};
  return std::unique_ptr<Directory>(std::make_unique<MemoryDirectory>(path));
}

Result<FileStatus> MemoryFileSystem::StatusAt(Directory& dir, const std::string& name) {
  // An empty name asks about the directory itself.
  return StatusOfNode(name.empty() ? PathOf(dir) : Join(PathOf(dir), name));
}

Result<std::string> MemoryFileSystem::ReadLinkAt(Directory& dir, const std::string& name) {
  const Node* node = Find(Join(PathOf(dir), name));
  if (node == nullptr) return NotFound();
  if (node->kind != FileKind::kLink) return Problem{ProblemKind::kOther, "Invalid argument"};
  if (node->bytes.empty()) return NotFound();  // as Linux takes an empty target
  return node->bytes;
}

Result<FileStatus> MemoryFileSystem::KernelLinkTargetAt(Directory& dir, const std::string& name) {
  auto resolved = Resolve(Join(PathOf(dir), name), true);
  if (!resolved) return resolved.problem();
  return StatusOfNode(*resolved);
}

// A group with no recorded members counts as holding only root.
bool MemoryFileSystem::OnlyRootIn(std::uint32_t group) const {
  auto members = members_.find(group);
  if (members == members_.end()) return true;
  for (std::uint32_t user : members->second) {
    if (user != 0) return false;
  }
  return true;
}

Result<std::vector<std::string>> MemoryFileSystem::ListDirectory(Directory& dir) {
  const std::string& path = PathOf(dir);
  if (auto failed = Check(Step::kList, path); !failed) return failed.problem();
  const Node* node = Find(path);
  if (node == nullptr) return NotFound();
  if (node->kind != FileKind::kDirectory) return Problem{ProblemKind::kOther, kNotDirectory};
  return Names(path);
}

Result<OpenedFile> MemoryFileSystem::OpenForReading(const Place& place, const std::string&) {
  std::string path = Join(PathOf(*place.dir), place.name);
  // Only a kernel link is followed here. For other places the name is used as it stands, and a
  // link found there is refused below.
  if (place.kernel_link) {
    auto resolved = Resolve(path, true);
    if (!resolved) return resolved.problem();
    path = *resolved;
  }
  if (auto failed = Check(Step::kOpen, path); !failed) return failed.problem();
  Result<FileStatus> status = StatusOfNode(path);
  if (!status) return status.problem();
  // Not null, since the status of the same path was just found.
  const Node* node = Find(path);
  if (node->kind == FileKind::kLink)
    return Problem{ProblemKind::kOther, "Too many levels of symbolic links"};
  if (node->kind == FileKind::kDirectory)
    return Problem{ProblemKind::kIsDirectory, "Is a directory"};
  if (user_ != 0 && (node->mode & 0400) == 0) return Denied();
  // A device reads as empty, even after bytes were written to it; DeviceBytes shows those.
  return OpenedFile{MemorySource(node->kind == FileKind::kRegular ? node->bytes : std::string()),
                    *status};
}

Result<std::unique_ptr<WritableFile>> MemoryFileSystem::CreateNew(Directory& dir,
                                                                  const std::string& name,
                                                                  std::uint32_t mode) {
  const std::string path = Join(PathOf(dir), name);
  if (auto failed = Check(Step::kCreate, path); !failed) return failed.problem();
  // Even a link to nothing counts as existing, as with O_EXCL, so a new file never lands on or
  // through an old name.
  if (Find(path) != nullptr) return Problem{ProblemKind::kExists, "File exists"};
  if (auto may = MayChangeDirectoryOf(path); !may) return may.problem();
  Node& node = Add(path, Node{});
  // 0666 becomes 0644 and 0777 becomes 0755; bits above 0777 are dropped.
  node.mode = mode & 0777 & ~0022u;  // as under umask 022
  // Passing the id marks the node as held until the returned file is destroyed, so LockIfFree
  // refuses it meanwhile, also under a new name.
  return std::unique_ptr<WritableFile>(std::make_unique<MemoryFile>(*this, path, node.id));
}

Result<std::unique_ptr<WritableFile>> MemoryFileSystem::OpenInPlace(const Place& place) {
  const std::string path = Join(PathOf(*place.dir), place.name);
  if (auto failed = Check(Step::kCreate, path); !failed) return failed.problem();
  Node* node = Find(path);
  if (node == nullptr) {
    if (auto may = MayChangeDirectoryOf(path); !may) return may.problem();
    node = &Add(path, Node{});
  } else if (node->kind == FileKind::kDirectory) {
    return Problem{ProblemKind::kIsDirectory, "Is a directory"};
  } else if (user_ != 0 && (node->mode & 0200) == 0) {
    return Denied();
  }
  // Emptied only after the checks above, so a refused open leaves the old bytes. A device keeps
  // what it was sent, and later writes are added to it.
  if (node->kind == FileKind::kRegular) node->bytes.clear();
  // No id is passed, so a file written in place does not count as held.
  return std::unique_ptr<WritableFile>(std::make_unique<MemoryFile>(*this, path));
}

Result<void> MemoryFileSystem::SyncDirectory(Directory& dir) {
  return Check(Step::kSync, PathOf(dir));
}

Result<void> MemoryFileSystem::Rename(Directory& dir, const std::string& from,
                                      const std::string& to) {
  const std::string source = Join(PathOf(dir), from);
  const std::string target = Join(PathOf(dir), to);
  if (auto failed = Check(Step::kRename, target); !failed) return failed;
  Node* node = Find(source);
  if (node == nullptr) return NotFound();
  // Both names are in the same directory, so one check covers the removal and the arrival.
  if (auto may = MayChangeDirectoryOf(target); !may) return may;
  // Copied before the erase, which ends the node `node` points to. The copy keeps its id, and with
  // it any hold. Erasing before storing also keeps the file when both names are the same.
  Node moved = *node;
  nodes_.erase(source);
  nodes_[target] = moved;
  return {};
}

Result<void> MemoryFileSystem::Remove(Directory& dir, const std::string& name) {
  const std::string path = Join(PathOf(dir), name);
  if (auto failed = Check(Step::kRemove, path); !failed) return failed;
  if (Find(path) == nullptr) return NotFound();
  if (auto may = MayChangeDirectoryOf(path); !may) return may;
  nodes_.erase(path);
  return {};
}

Result<std::unique_ptr<FileLock>> MemoryFileSystem::LockIfFree(Directory& dir,
                                                               const std::string& name) {
  const Node* node = Find(Join(PathOf(dir), name));
  if (node == nullptr) return NotFound();
  if (node->kind != FileKind::kRegular) return Problem{ProblemKind::kOther, "Invalid argument"};
  // Free means that no file from CreateNew is still open on this node.
  if (held_.contains(node->id))
    return Problem{ProblemKind::kOther, "Resource temporarily unavailable"};
  return std::unique_ptr<FileLock>(std::make_unique<MemoryLock>(FileId{1, node->id}));
}

bool MemoryFileSystem::IsHeld(const std::string& path) const {
  const Node* node = Find(Absolute(path));
  return node != nullptr && held_.contains(node->id);
}

Result<void> MemoryFileSystem::CheckWritable(Directory& dir, const std::string& name,
                                             FileKind kind) {
  const Node* node = Find(Join(PathOf(dir), name));
  if (node == nullptr) return NotFound();
  // The kind is the one the caller passes, not the node's own.
  if (kind == FileKind::kDirectory) return Problem{ProblemKind::kIsDirectory, "Is a directory"};
  if (user_ != 0 && (node->mode & 0200) == 0) return Denied();
  return {};
}

}  // namespace brelvik::testing
