#include "files/replace.h"

#include <algorithm>
#include <chrono>
#include <random>
#include <utility>

#include "text/failure.h"
#include "text/interrupt.h"

namespace brelvik {

namespace {

constexpr std::string_view kMarker = ".brelvik-";
constexpr std::size_t kRandomDigits = 16;
constexpr std::size_t kNameRoom = 200;  // of the target's name, so the rest fits in a level

std::string InPlaceWarning(const std::string& description, const std::string& why) {
  return description +
         " is written in place, so a full disk or a kill can leave it cut short and callers "
         "can read it half-written: " + why;
}

// A file bind-mounted on its own within its directory's file system.
std::string MountedWhy(const std::string& dir_path) {
  return "it is mounted on its own in its directory " + dir_path +
         ", so no new file can take its place; mount the directory rather than the file";
}

// A bulletin's bytes: written in place, or, given the directory and the name of a new
// file beside the target, written there and renamed over the target on Close.
class ReplacingSink : public ByteSink {
 public:
  ReplacingSink(FileSystem& files, std::unique_ptr<WritableFile> file, std::string description)
      : files_(files), file_(std::move(file)), description_(std::move(description)) {}
  ReplacingSink(FileSystem& files, std::unique_ptr<WritableFile> file, Place place,
                std::string temp, std::string description, Warnings& warnings)
      : files_(files),
        file_(std::move(file)),
        dir_(std::move(place.dir)),
        dir_path_(std::move(place.dir_path)),
        temp_(std::move(temp)),
        target_(std::move(place.name)),
        description_(std::move(description)),
        warnings_(&warnings) {}
  ReplacingSink(const ReplacingSink&) = delete;
  ReplacingSink& operator=(const ReplacingSink&) = delete;
  ~ReplacingSink() override { Discard(); }

  void Write(const char* data, std::size_t size) override {
    if (Result<void> wrote = file_->Write(data, size); !wrote) Fail("write", wrote.problem());
    // Kept for a target that turns out to be mounted on its own: a bulletin is small.
    if (!temp_.empty()) written_.append(data, size);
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
    // In the directory that was checked, wherever it has been moved since.
    if (Result<void> renamed = files_.Rename(*dir_, temp_, target_); !renamed) {
      if (renamed.Is(ProblemKind::kBusy)) return WriteInPlaceInstead();
      Fail("replace", renamed.problem());
    }
    temp_.clear();
    file_.reset();  // held until it had the name
    // The new name itself on disk: a disk that fails to may lose it in a crash.
    if (Result<void> synced = files_.SyncDirectory(*dir_); !synced) {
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
    if (!temp_.empty()) static_cast<void>(files_.Remove(*dir_, std::exchange(temp_, {})));
  }

  // The target was mounted on its own after it was looked at (or where the host cannot
  // tell beforehand): the rename cannot replace it, so it is written where it is.
  void WriteInPlaceInstead() {
    Discard();
    Place place{std::move(dir_), dir_path_, target_, std::nullopt, false};
    auto file = files_.OpenInPlace(place);
    if (!file) throw Cannot("create", description_, file.problem().reason);
    file_ = std::move(*file);
    temp_.clear();
    Write(written_.data(), written_.size());
    Result<void> closed = std::exchange(file_, nullptr)->Close();
    if (!closed) throw Cannot("close", description_, closed.problem().reason);
    warnings_->push_back(InPlaceWarning(description_, MountedWhy(dir_path_)));
  }

  [[noreturn]] void Fail(std::string_view action, const Problem& problem) {
    Discard();
    throw Cannot(action, description_, problem.reason);
  }

  FileSystem& files_;
  std::unique_ptr<WritableFile> file_;
  std::shared_ptr<Directory> dir_;  // none when written in place
  std::string dir_path_;
  std::string temp_;                // empty when written in place
  std::string target_;
  std::string description_;
  Warnings* warnings_ = nullptr;
  std::string written_;  // what was written aside
};

// Why a rename cannot put a new file where `file` is, or nothing when it can. Not when
// the file is mounted on its own (a container's bind mount), or when it is another
// user's in a sticky directory such as /tmp.
std::string WhyNotReplaced(FileSystem& files, const Place& place, const FileStatus& file) {
  Result<FileStatus> holder = files.StatusAt(*place.dir, "");
  if (!holder) return {};  // the create will say
  if (holder->id.device != file.id.device) {
    return "it is mounted on its own, on another file system than its directory " +
           place.dir_path + ", so no new file can take its place; write the bulletin in that "
           "directory, or mount the directory rather than the file";
  }
  if (file.mount_root) return MountedWhy(place.dir_path);
  const std::uint32_t me = files.User();
  if (me != 0 && file.owner != me && (holder->mode & kStickyBit) != 0 && holder->owner != me) {
    return "it belongs to " + files.UserName(file.owner) + " and its directory " +
           place.dir_path + " is sticky, so only that user may replace it; let that user run "
           "the job, or give the bulletin to the user that runs it";
  }
  return {};
}

// A new file beside the target, made by this call alone, and its name.
Result<std::pair<std::unique_ptr<WritableFile>, std::string>> CreateBeside(FileSystem& files,
                                                                           const Place& place,
                                                                           std::uint32_t mode) {
  auto now =
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  std::random_device device;
  std::uint64_t seed = now ^ (static_cast<std::uint64_t>(device()) << 32) ^ device();
  Problem taken;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string temp = TemporaryName(place.name, seed, attempt);
    auto created = files.CreateNew(*place.dir, temp, mode);
    if (created) return std::pair(std::move(*created), std::move(temp));
    if (!created.Is(ProblemKind::kExists)) return created.problem();
    taken = created.problem();
  }
  return taken;
}

// The files beside the target that runs killed on the way left: regular files of ours
// with a name only TemporaryName makes, removed when no running run holds them. Any other
// file is left alone, however like one it looks.
void RemoveLeftovers(FileSystem& files, const Place& place) {
  auto entries = files.ListDirectory(*place.dir);
  if (!entries) return;
  for (const std::string& name : *entries) {
    if (!IsTemporaryName(place.name, name)) continue;
    auto entry = files.StatusAt(*place.dir, name);
    if (!entry || entry->kind != FileKind::kRegular || entry->owner != files.User()) continue;
    auto held = files.LockIfFree(*place.dir, name);
    if (!held) continue;
    // Still the file held under that name, not one a run made there since.
    auto named = files.StatusAt(*place.dir, name);
    if (named && named->id == (*held)->id) static_cast<void>(files.Remove(*place.dir, name));
  }
}

std::unique_ptr<ByteSink> CreateInPlace(FileSystem& files, const Place& place,
                                        const std::string& description) {
  auto file = files.OpenInPlace(place);
  if (!file) throw Cannot("create", description, file.problem().reason);
  return std::make_unique<ReplacingSink>(files, std::move(*file), description);
}

}  // namespace

std::string TemporaryName(const std::string& name, std::uint64_t seed, int attempt) {
  std::uint64_t mixed = seed + 0x9e3779b97f4a7c15ULL * static_cast<std::uint64_t>(attempt + 1);
  mixed = (mixed ^ (mixed >> 31)) * 0xbf58476d1ce4e5b9ULL;
  mixed ^= mixed >> 29;
  std::string suffix(kRandomDigits, '0');
  for (std::size_t i = 0; i < kRandomDigits; ++i, mixed >>= 4) {
    suffix[i] = "0123456789abcdef"[mixed & 15];
  }
  return "." + name.substr(0, kNameRoom) + std::string(kMarker) + suffix;
}

bool IsTemporaryName(const std::string& name, const std::string& entry) {
  const std::string prefix = "." + name.substr(0, kNameRoom) + std::string(kMarker);
  if (entry.size() != prefix.size() + kRandomDigits || !entry.starts_with(prefix)) return false;
  return std::all_of(entry.begin() + static_cast<std::ptrdiff_t>(prefix.size()), entry.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

Result<void> CheckTakesOutput(FileSystem& files, const Place& place) {
  if (place.kernel_link || !place.entry) return {};
  const FileKind kind = place.entry->kind;
  if (kind != FileKind::kRegular && kind != FileKind::kDirectory) return {};
  // Refused as emptying it in place would be (a directory, read-only, in use as a
  // program, on a read-only disk), without opening it: a watcher must not see it written.
  return files.CheckWritable(*place.dir, place.name, kind);
}

std::unique_ptr<ByteSink> CreateOutput(FileSystem& files, Place place,
                                       const std::string& description, Warnings& warnings) {
  CheckInterrupt();
  // A link the kernel keeps for an open file (/dev/stdout) stands for that file.
  if (place.kernel_link) return CreateInPlace(files, place, description);
  const std::optional<FileStatus>& old = place.entry;
  if (Result<void> takes = CheckTakesOutput(files, place); !takes) {
    throw Cannot("create", description, takes.problem().reason);
  }
  if (old) {
    if (old->kind != FileKind::kRegular) return CreateInPlace(files, place, description);
    if (std::string why = WhyNotReplaced(files, place, *old); !why.empty()) {
      auto sink = CreateInPlace(files, place, description);
      warnings.push_back(InPlaceWarning(description, why));
      return sink;
    }
  }
  RemoveLeftovers(files, place);
  auto beside = CreateBeside(files, place, old ? old->mode & 0777 : 0666);
  if (!beside) {
    // A file we may write in a directory we may not write: in place, as it always was,
    // but the sysop should know what that risks.
    if (old && beside.Is(ProblemKind::kDenied)) {
      auto sink = CreateInPlace(files, place, description);
      warnings.push_back(InPlaceWarning(
          description, "no new file may be made in its directory " + place.dir_path + " (" +
                           beside.problem().reason +
                           "), which replacing it whole needs; make that directory writable for "
                           "the user that runs the job"));
      return sink;
    }
    throw Cannot("create", description, beside.problem().reason);
  }
  auto& [file, temp] = *beside;
  if (old && !file->TakeOwnerAndMode(*old)) {
    // A new file would change the group that callers may read the bulletin through.
    file.reset();
    static_cast<void>(files.Remove(*place.dir, temp));
    auto sink = CreateInPlace(files, place, description);
    warnings.push_back(InPlaceWarning(
        description, "its group is " + files.GroupName(old->group) +
                         ", which the user that runs the job may not give a file, so a new "
                         "file in its place would change its group; add that user to the "
                         "group, or give the bulletin a group of that user's"));
    return sink;
  }
  return std::make_unique<ReplacingSink>(files, std::move(file), std::move(place),
                                         std::move(temp), description, warnings);
}

}  // namespace brelvik
