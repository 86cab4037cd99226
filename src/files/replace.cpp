#include "files/replace.h"

#include <algorithm>
#include <chrono>
#include <random>
#include <utility>

#include "text/failure.h"
#include "text/interrupt.h"

namespace brelvik {

namespace {

// A bulletin's bytes: written in place, or, given the name of a new file beside the
// target, written there and renamed over the target on Close.
class ReplacingSink : public ByteSink {
 public:
  ReplacingSink(FileSystem& files, std::unique_ptr<WritableFile> file, std::string description)
      : files_(files), file_(std::move(file)), description_(std::move(description)) {}
  ReplacingSink(FileSystem& files, std::unique_ptr<WritableFile> file, std::string temp,
                std::string target, std::string description)
      : files_(files),
        file_(std::move(file)),
        temp_(std::move(temp)),
        target_(std::move(target)),
        description_(std::move(description)) {}
  ReplacingSink(const ReplacingSink&) = delete;
  ReplacingSink& operator=(const ReplacingSink&) = delete;
  ~ReplacingSink() override { Discard(); }

  void Write(const char* data, std::size_t size) override {
    if (Result<void> wrote = file_->Write(data, size); !wrote) Fail("write", wrote.problem());
  }

  void Close() override {
    if (!file_) return;
    if (temp_.empty()) {
      Result<void> closed = std::exchange(file_, nullptr)->Close();
      if (!closed) throw Cannot("close", description_, closed.problem().reason);
      return;
    }
    // On disk before it has the name: a crash after the rename must not leave a file
    // whose blocks never got there.
    if (Result<void> synced = file_->Sync(); !synced) Fail("write", synced.problem());
    if (Result<void> closed = file_->Close(); !closed) Fail("close", closed.problem());
    // A stop that came while it was written out keeps the old bulletin.
    if (InterruptRequested()) {
      Discard();
      ThrowInterrupted();
    }
    if (Result<void> renamed = files_.Rename(temp_, target_); !renamed) {
      Fail("replace", renamed.problem());
    }
    temp_.clear();
    file_.reset();  // held until it had the name
    // The new name itself on disk: a disk that fails to may lose it in a crash.
    if (Result<void> synced = files_.SyncDirectory(files_.DirectoryOf(target_)); !synced) {
      throw Cannot("sync the directory of",
                   description_ + " (the new bulletin is in place but may not survive a crash)",
                   synced.problem().reason);
    }
  }

  void Abandon(std::string_view unwritten) override {
    if (temp_.empty()) {
      ByteSink::Abandon(unwritten);
    } else {
      Discard();
    }
  }

  bool IsOpen() const override { return file_ != nullptr; }

 private:
  // Throws a file written aside away; the old one was never touched.
  void Discard() {
    file_.reset();
    if (!temp_.empty()) static_cast<void>(files_.Remove(std::exchange(temp_, {})));
  }

  [[noreturn]] void Fail(std::string_view action, const Problem& problem) {
    Discard();
    throw Cannot(action, description_, problem.reason);
  }

  FileSystem& files_;
  std::unique_ptr<WritableFile> file_;
  std::string temp_;  // empty when written in place
  std::string target_;
  std::string description_;
};

// The file that output to `path` writes: the end of its chain of symbolic links, so that
// a link stays a link and the file it names is replaced. Empty for a link into /proc,
// whose links (/dev/stdout) stand for open files rather than names.
std::string FollowLinks(FileSystem& files, std::string path) {
  for (int hop = 0; hop < 40; ++hop) {  // a loop has failed the caller's status already
    if (path.rfind("/proc/", 0) == 0) return {};
    Result<std::string> next = files.ReadLink(path);
    if (!next || next->empty()) return path;  // not a link
    path = next->front() == '/' ? *next : files.DirectoryOf(path) + *next;
  }
  return path;
}

// Whether a rename can put a new file where `file` is, at `target`. Not when the file is
// mounted on its own (a container's bind mount), or when it is another user's in a
// sticky directory such as /tmp: those are written in place, as always.
bool MayReplace(FileSystem& files, const std::string& target, const FileStatus& file) {
  if (target.empty()) return false;
  std::string dir = files.DirectoryOf(target);
  Result<FileStatus> holder = files.Status(dir.empty() ? "." : dir);
  if (!holder) return true;  // the create will say
  if (holder->id.device != file.id.device) return false;
  std::uint32_t me = files.User();
  return me == 0 || file.owner == me || (holder->mode & kStickyBit) == 0 || holder->owner == me;
}

// A new file beside `target`, made by this call alone, and its name.
Result<std::pair<std::unique_ptr<WritableFile>, std::string>> CreateBeside(
    FileSystem& files, const std::string& target, std::uint32_t mode) {
  std::string dir = files.DirectoryOf(target);
  auto now =
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  std::random_device device;
  std::uint64_t seed = now ^ (static_cast<std::uint64_t>(device()) << 32) ^ device();
  Problem taken;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string temp = TemporaryName(dir, target, seed, attempt);
    auto created = files.CreateNew(temp, mode);
    if (created) return std::pair(std::move(*created), std::move(temp));
    if (!created.Is(ProblemKind::kExists)) return created.problem();
    taken = created.problem();
  }
  return taken;
}

// The files beside `target` that runs killed on the way left (TemporaryName's names),
// removed when no running run holds them; any other file is left alone.
void RemoveLeftovers(FileSystem& files, const std::string& target) {
  const std::string dir = files.DirectoryOf(target);
  const std::string prefix = "." + target.substr(dir.size(), 200) + ".brelvik-";
  auto entries = files.ListDirectory(dir.empty() ? "." : dir);
  if (!entries) return;
  for (const std::string& name : *entries) {
    std::string_view suffix = std::string_view(name).substr(std::min(prefix.size(), name.size()));
    bool ours = name.starts_with(prefix) && suffix.size() == 6 &&
                std::all_of(suffix.begin(), suffix.end(), [](char c) {
                  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z');
                });
    if (!ours) continue;
    const std::string path = dir + name;
    auto held = files.LockIfFree(path);
    if (!held) continue;
    // Still the file held under that name, not one a run made there since.
    auto named = files.EntryStatus(path);
    if (named && named->id == (*held)->id) static_cast<void>(files.Remove(path));
  }
}

std::unique_ptr<ByteSink> CreateInPlace(FileSystem& files, const std::string& path,
                                        const std::string& description) {
  auto file = files.OpenInPlace(path);
  if (!file) throw Cannot("create", description, file.problem().reason);
  return std::make_unique<ReplacingSink>(files, std::move(*file), description);
}

}  // namespace

std::string TemporaryName(const std::string& dir, const std::string& target, std::uint64_t seed,
                          int attempt) {
  std::string base = target.substr(dir.size(), 200);  // room for the suffix in a name
  std::uint64_t mixed = seed + 0x9e3779b97f4a7c15ULL * static_cast<std::uint64_t>(attempt + 1);
  mixed = (mixed ^ (mixed >> 31)) * 0xbf58476d1ce4e5b9ULL;
  mixed ^= mixed >> 29;
  std::string suffix;
  for (int i = 0; i < 6; ++i, mixed /= 36)
    suffix += "0123456789abcdefghijklmnopqrstuvwxyz"[mixed % 36];
  return dir + "." + base + ".brelvik-" + suffix;
}

std::unique_ptr<ByteSink> CreateOutput(FileSystem& files, const std::string& path,
                                       const std::string& description, Warnings& warnings) {
  CheckInterrupt();
  Result<FileStatus> old = files.Status(path);
  if (!old && !old.Is(ProblemKind::kNotFound))
    throw Cannot("create", description, old.problem().reason);
  const bool exists = old.ok();
  if (exists) {
    if (old->kind == FileKind::kDirectory) {
      throw Cannot("create", description, files.Reason(ProblemKind::kIsDirectory));
    }
    if (old->kind != FileKind::kRegular) return CreateInPlace(files, path, description);
    // Refused as emptying it in place would be (read-only, in use as a program, on a
    // read-only disk), without opening it: a watcher must not see it written.
    if (Result<void> writable = files.CheckWritable(path); !writable) {
      throw Cannot("create", description, writable.problem().reason);
    }
  }
  std::string target = FollowLinks(files, path);
  if (exists ? !MayReplace(files, target, *old) : target.empty()) {
    return CreateInPlace(files, path, description);
  }
  RemoveLeftovers(files, target);
  auto beside = CreateBeside(files, target, exists ? old->mode & 0777 : 0666);
  if (!beside) {
    // A file we may write in a directory we may not write: in place, as it always was,
    // but the sysop should know what that risks.
    if (exists && beside.Is(ProblemKind::kDenied)) {
      auto sink = CreateInPlace(files, path, description);
      warnings.push_back(description +
                         " is written in place, so a full disk or a kill can leave it cut short "
                         "and callers can read it half-written: " +
                         files.WhyInPlace(files.DirectoryOf(target), beside.problem()));
      return sink;
    }
    throw Cannot("create", description, beside.problem().reason);
  }
  auto& [file, temp] = *beside;
  if (exists) file->TakeOwnerAndMode(*old);
  return std::make_unique<ReplacingSink>(files, std::move(file), std::move(temp), std::move(target),
                                         description);
}

}  // namespace brelvik
