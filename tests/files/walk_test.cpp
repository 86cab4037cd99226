// The one walk and its checks, on the file system in memory and on the disk: the same
// boards, the same rows, the same refusals.
#include "files/walk.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "files/trust.h"
#include "support/memory_file_system.h"

#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>

#include "support/acl.h"
#include "support/other_user.h"
#include "support/temp_dir.h"
#endif

namespace brelvik {
namespace {

namespace fs = std::filesystem;

// Neither id may be root's or the walking user's (1000 in memory, testing::Nobody() on the disk);
// otherwise the rows about someone else's file would be walking the user's own.
constexpr std::uint32_t kThirdUser = 4242;
constexpr std::uint32_t kThirdGroup = 4243;

// A board to walk, made the same way on either file system. Paths are relative to it.
class Board {
 public:
  virtual ~Board() = default;
  virtual FileSystem& Files() = 0;
  virtual std::string Path() const = 0;  // absolute, as messages name it
  // The defaults stand here alone and not on the overriders, so a call that leaves out owner and
  // group must go through a Board reference, as WalkTheRows does; it then gets root's 0 and 0.
  virtual void Directory(const std::string& path, std::uint32_t mode, std::uint32_t owner = 0,
                         std::uint32_t group = 0) = 0;
  virtual void File(const std::string& path, std::uint32_t mode, std::uint32_t owner = 0,
                    std::uint32_t group = 0) = 0;
  virtual void Fifo(const std::string& path, std::uint32_t mode, std::uint32_t owner = 0) = 0;
  // The target is stored as given, so a relative one counts from the link's own directory:
  // "../root.cfg" in pub leads to the board's root.cfg.
  virtual void Link(const std::string& path, const std::string& target, std::uint32_t owner) = 0;
  // `existing` must be there already. In memory no entry appears under `path`, so no shared row
  // may walk that name.
  virtual void SecondName(const std::string& path, const std::string& existing) = 0;
  // An access ACL naming `user` with `rights`, limited by `mask`; false where the file
  // system keeps none.
  virtual bool Acl(const std::string& path, std::uint32_t mode, AclEntry named,
                   std::uint16_t mask) = 0;
  // Walks as `user`.
  virtual Result<Place> WalkAs(std::uint32_t user, const std::string& path, FileUse use) = 0;
};

class MemoryBoard : public Board {
 public:
  // A root walk judges the way down to the board as well, so /srv and the board are given to root;
  // with another owner there, the rows that expect no refusal could not pass.
  MemoryBoard() : files_("/srv/board") {
    for (const char* dir : {"/srv", "/srv/board"}) {
      files_.SetOwner(dir, 0);
      files_.SetGroup(dir, 0);
    }
  }
  FileSystem& Files() override { return files_; }
  std::string Path() const override { return "/srv/board"; }
  void Directory(const std::string& path, std::uint32_t mode, std::uint32_t owner,
                 std::uint32_t group) override {
    files_.AddDirectory(path, mode);
    Own(path, owner, group);
  }
  void File(const std::string& path, std::uint32_t mode, std::uint32_t owner,
            std::uint32_t group) override {
    files_.AddFile(path, "x", mode);
    Own(path, owner, group);
  }
  void Fifo(const std::string& path, std::uint32_t mode, std::uint32_t owner) override {
    // A device takes the FIFO's part here. The refusals say "FIFO or device" for both, so one
    // expected text fits both boards.
    files_.AddDevice(path);
    files_.SetMode(path, mode);
    Own(path, owner, 0);
  }
  void Link(const std::string& path, const std::string& target, std::uint32_t owner) override {
    files_.AddLink(path, target);
    Own(path, owner, 0);
  }
  void SecondName(const std::string&, const std::string& existing) override {
    // The count alone is raised to 2, which is what the refusal about a file with "2 names"
    // reports.
    files_.SetLinkCount(existing, 2);
  }
  // Worked through: mode 0644 with mask 6 becomes 0604 | 060 = 0664, with mask 4 it stays 0644,
  // and 0755 with mask 7 becomes 0775. Those are the modes the ACL refusals quote.
  bool Acl(const std::string& path, std::uint32_t mode, AclEntry named,
           std::uint16_t mask) override {
    // As the kernel keeps it: the mode's group bits are the mask.
    files_.SetMode(path, (mode & ~070u) | (static_cast<std::uint32_t>(mask) << 3));
    // The owning group keeps the rights from `mode` (0644 gives 4), although the file's group bits
    // now show the mask. The named entry goes in unmasked: rights 6 under mask 4 leave 4, so no
    // write remains.
    files_.SetAccessAcl(path, {{AclTag::kOwner, static_cast<std::uint16_t>((mode >> 6) & 7), 0},
                               {AclTag::kOwningGroup, static_cast<std::uint16_t>((mode >> 3) & 7), 0},
                               named,
                               {AclTag::kMask, mask, 0},
                               {AclTag::kOthers, static_cast<std::uint16_t>(mode & 7), 0}});
    return true;
  }
  Result<Place> WalkAs(std::uint32_t user, const std::string& path, FileUse use) override {
    // The user stays set after the walk. Every walk sets it anew before SafeSteps and Walk look at
    // the files, so a row as root cannot carry over into a row as a user.
    files_.SetUser(user);
    return Walk(files_, path, SafeSteps(files_, use));
  }

 private:
  void Own(const std::string& path, std::uint32_t owner, std::uint32_t group) {
    files_.SetOwner(path, owner);
    files_.SetGroup(path, group);
  }
  testing::MemoryFileSystem files_;
};

#if !defined(_WIN32)
// On the disk, as root (who may give files away); walks as another user take that
// user's effective id for the walk.
class DiskBoard : public Board {
 public:
  DiskBoard() {
    // Another user's walk has to pass through this directory, and a root walk must find that
    // nobody but root may write it; 0755 serves both.
    fs::permissions(dir_.Path(), fs::perms(0755));
    // Refusals are compared after this path is replaced by DIR. Links on the way to the temporary
    // directory are resolved first, so that the path is spelled as the messages spell it.
    path_ = fs::canonical(dir_.Path()).string();
  }
  FileSystem& Files() override { return disk_; }
  std::string Path() const override { return path_; }
  void Directory(const std::string& path, std::uint32_t mode, std::uint32_t owner,
                 std::uint32_t group) override {
    fs::create_directories(At(path));
    Own(path, mode, owner, group);
  }
  void File(const std::string& path, std::uint32_t mode, std::uint32_t owner,
            std::uint32_t group) override {
    dir_.Write(path, "x");
    Own(path, mode, owner, group);
  }
  void Fifo(const std::string& path, std::uint32_t mode, std::uint32_t owner) override {
    // The umask trims the mode given to mkfifo, so the real one, such as 0666, is set by Own
    // afterwards. A failed ASSERT leaves this helper but not the test that called it.
    ASSERT_EQ(::mkfifo(At(path).c_str(), 0600), 0);
    Own(path, mode, owner, 0);
  }
  void Link(const std::string& path, const std::string& target, std::uint32_t owner) override {
    fs::create_symlink(target, At(path));
    // lchown changes the link itself. chown would follow it and give root.cfg to the link's owner,
    // which would spoil the rows that read root.cfg.
    ASSERT_EQ(::lchown(At(path).c_str(), owner, 0), 0);
  }
  void SecondName(const std::string& path, const std::string& existing) override {
    fs::create_hard_link(At(existing), At(path));
  }
  bool Acl(const std::string& path, std::uint32_t mode, AclEntry named,
           std::uint16_t mask) override {
    // The helper's answer is passed on: false means that this file system keeps no ACLs, and
    // WalkTheRows then leaves out the ACL rows.
    return testing::SetAccessAcl(At(path), mode, {named}, mask);
  }
  Result<Place> WalkAs(std::uint32_t user, const std::string& path, FileUse use) override {
    // Made before the effective id changes and destroyed after it is root's again, so its own work
    // is done as root. The relative path is then looked up from the board.
    testing::InDirectory here(dir_.Path());
    if (user == 0) return Walk(disk_, path, SafeSteps(disk_, use));
    // seteuid leaves root as the real id, which is what lets the process take root back below.
    EXPECT_EQ(::seteuid(user), 0);
    // The result is kept in a variable because root's id must be back before the return; the next
    // row and the removal of the board's files depend on it.
    Result<Place> place = Walk(disk_, path, SafeSteps(disk_, use));
    EXPECT_EQ(::seteuid(0), 0);
    return place;
  }

 private:
  // `path` must be relative: with std::filesystem an absolute right-hand side replaces the left
  // one, and the helpers would then act outside the board.
  fs::path At(const std::string& path) const { return dir_.Path() / path; }
  void Own(const std::string& path, std::uint32_t mode, std::uint32_t owner, std::uint32_t group) {
    // Owner first, mode last: chown may clear set-id bits, and chmod puts the exact bits in place
    // whatever the umask was, such as 01777 for pub.
    ASSERT_EQ(::chown(At(path).c_str(), owner, group), 0);
    ASSERT_EQ(::chmod(At(path).c_str(), mode), 0);
  }
  testing::TempDir dir_;
  std::string path_;
  DiskFileSystem disk_;
};
#endif

// The refusal up to the advice for root (", run as root..."), or "" when the walk goes.
std::string Refusal(Board& board, std::uint32_t user, const std::string& path, FileUse use) {
  Result<Place> place = board.WalkAs(user, path, use);
  if (place) return "";
  // The prefix keeps a failure of another kind, such as a missing file, from passing for a refusal
  // or for the empty string of a good walk.
  if (place.problem().kind != ProblemKind::kUntrusted) return "error: " + place.problem().reason;
  const std::string& reason = place.problem().reason;
  // A refusal without that advice is kept whole: find gives npos, and substr then takes
  // everything.
  std::string shown = reason.substr(0, reason.find("; run as root"));
  // Each pass replaces one mention of the board, so "/srv/board/pub/two.cfg" becomes
  // "DIR/pub/two.cfg" and one text serves both boards. The loop ends because "DIR" does not
  // contain the board's absolute path.
  for (std::size_t at; (at = shown.find(board.Path())) != std::string::npos;) {
    shown.replace(at, board.Path().size(), "DIR");
  }
  return shown;
}

// Needs an empty board, and a `user` who is neither root nor kThirdUser. Everything is made first
// and the rows after that just walk, so their order does not matter.
void WalkTheRows(Board& board, std::uint32_t user) {
  board.File("root.cfg", 0644);
  board.File("theirs.cfg", 0644, kThirdUser);
  // The file inside is root's with mode 0644; what makes the root row fail is the directory, whose
  // group may put another file under that name.
  board.Directory("staff", 0775, 0, kThirdGroup);
  board.File("staff/doors.cfg", 0644);
  board.Fifo("open.fifo", 0666);
  board.Fifo("root.fifo", 0600);
  // In a sticky directory a user may not remove or rename another's files, which is why
  // pub/root.cfg passes for root although everyone may write to pub.
  board.Directory("pub", 01777);
  board.File("pub/root.cfg", 0644);
  board.File("pub/two.cfg", 0644);
  board.SecondName("pub/two-again.cfg", "pub/two.cfg");
  // These links all end at the same root.cfg, so the link's owner alone decides the row. via.lnk
  // is root's but leads through theirs.lnk, and the refusal names that second link.
  board.Link("pub/theirs.lnk", "../root.cfg", kThirdUser);
  board.Link("pub/mine.lnk", "../root.cfg", user);
  board.Link("pub/roots.lnk", "../root.cfg", 0);
  board.Link("pub/via.lnk", "theirs.lnk", 0);
  // Mode 0622 gives others no read, yet the user's row for reading it expects no refusal: the walk
  // judges the way to the file, not whether the open would succeed.
  board.Fifo("pub/theirs.fifo", 0622, kThirdUser);
  board.File("acl-user.cfg", 0644);
  board.File("acl-masked.cfg", 0644);
  board.File("acl-root.cfg", 0644);
  board.Directory("acl-dir", 0755);
  board.File("acl-dir/doors.cfg", 0644);
  // The && stops at the first file that cannot take an ACL. The files named acl-* appear in no
  // ordinary row, so those rows hold either way.
  const bool acls = board.Acl("acl-user.cfg", 0644, {AclTag::kUser, 6, kThirdUser}, 6) &&
                    board.Acl("acl-masked.cfg", 0644, {AclTag::kUser, 6, kThirdUser}, 4) &&
                    board.Acl("acl-root.cfg", 0644, {AclTag::kUser, 6, 0}, 6) &&
                    board.Acl("acl-dir", 0755, {AclTag::kUser, 7, kThirdUser}, 7);

  const std::string link_rule =
      "; in a sticky directory that others may write, brelvik follows only links of the user "
      "that runs it or of the directory's owner";
  // Names are asked of the board's own file system, since a host may have a name for id 4242 and
  // the refusal would then show it.
  const std::string third = board.Files().UserName(kThirdUser);
  struct Row {
    bool as_root;
    const char* path;
    FileUse use;
    std::string refusal;
  } rows[] = {
      {true, "root.cfg", FileUse::kRead, ""},
      {true, "theirs.cfg", FileUse::kRead, "the file \"DIR/theirs.cfg\" belongs to " + third + " (mode 0644)"},
      {true, "staff/doors.cfg", FileUse::kRead,
       "the directory \"DIR/staff\" may be written by " + board.Files().GroupName(kThirdGroup) +
           " (mode 0775)"},
      // A FIFO read as settings is steered by whoever may write it.
      {true, "open.fifo", FileUse::kRead,
       "the FIFO or device \"DIR/open.fifo\" may be written by every user (mode 0666)"},
      {true, "root.fifo", FileUse::kRead, ""},
      {true, "open.fifo", FileUse::kWrite, ""},
      {true, "pub/root.cfg", FileUse::kRead, ""},
      {true, "pub/new.txt", FileUse::kWrite, ""},
      // A second name for a root file in a shared sticky directory may be another's.
      {true, "pub/two.cfg", FileUse::kRead,
       "the file \"DIR/pub/two.cfg\" has 2 names in a sticky directory that others may write, "
       "and another name for a root file there may be someone else's (mode 0644)"},
      {true, "pub/two.cfg", FileUse::kWrite, ""},
      {true, "pub/theirs.lnk", FileUse::kRead,
       "the symbolic link \"DIR/pub/theirs.lnk\" belongs to " + third + " and points to \"../root.cfg\"" +
           link_rule},
      {true, "pub/roots.lnk", FileUse::kRead, ""},
      {true, "pub/via.lnk", FileUse::kRead,
       "the symbolic link \"DIR/pub/theirs.lnk\" belongs to " + third + " and points to \"../root.cfg\"" +
           link_rule},
      {true, "pub/theirs.fifo", FileUse::kWrite,
       "the FIFO or device \"DIR/pub/theirs.fifo\" belongs to " + third +
           "; in a sticky directory that others may write, brelvik writes no bulletin into "
           "another user's FIFO"},
      // Another user's run: only the kernel's sticky rules.
      {false, "theirs.cfg", FileUse::kRead, ""},
      {false, "staff/doors.cfg", FileUse::kRead, ""},
      {false, "pub/mine.lnk", FileUse::kRead, ""},
      {false, "pub/roots.lnk", FileUse::kRead, ""},  // the directory owner's
      {false, "pub/theirs.lnk", FileUse::kWrite,
       "the symbolic link \"DIR/pub/theirs.lnk\" belongs to " + third + " and points to \"../root.cfg\"" +
           link_rule},
      {false, "pub/theirs.fifo", FileUse::kWrite,
       "the FIFO or device \"DIR/pub/theirs.fifo\" belongs to " + third +
           "; in a sticky directory that others may write, brelvik writes no bulletin into "
           "another user's FIFO"},
      {false, "pub/theirs.fifo", FileUse::kRead, ""},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(Refusal(board, row.as_root ? 0 : user, row.path, row.use), row.refusal)
        << row.path << (row.as_root ? " as root" : " as a user");
  }
  if (!acls) return;
  struct AclRow {
    const char* path;
    std::string refusal;
  } acl_rows[] = {
      {"acl-user.cfg",
       "the file \"DIR/acl-user.cfg\" may be written by " + third + " through its ACL (mode 0664)"},
      {"acl-masked.cfg", ""},  // the mask takes the write away
      {"acl-root.cfg", ""},
      {"acl-dir/doors.cfg",
       "the directory \"DIR/acl-dir\" may be written by " + third + " through its ACL (mode 0775)"},
  };
  for (const AclRow& row : acl_rows) {
    EXPECT_EQ(Refusal(board, 0, row.path, FileUse::kRead), row.refusal) << row.path;
  }
}

TEST(Walk, TheSameRowsInMemory) {
  MemoryBoard board;
  WalkTheRows(board, 1000);
}

#if !defined(_WIN32)
TEST(Walk, TheSameRowsOnTheDisk) {
  if (::geteuid() != 0) GTEST_SKIP() << "run as root to test this: the board has other users' files";
  DiskBoard board;
  // The walk checks the directories above the board too.
  if (!Refusal(board, 0, ".", FileUse::kRead).empty()) {
    // A skip and not a failure: the cause lies in where the temporary directory is, not in the
    // walk. Any row as root would meet the same refusal.
    GTEST_SKIP() << "the temporary directory is not root's alone: " << Refusal(board, 0, ".", FileUse::kRead);
  }
  WalkTheRows(board, testing::Nobody().uid);
}
#endif

// Root's group counts for nothing only while it holds no other user.
TEST(Walk, AUserInRootsGroupMakesItsWriteCount) {
  MemoryBoard memory;
  // Through the base class for its default owner and group, so that brelvik1.cfg is root's in
  // owner and group.
  Board& board = memory;
  board.File("brelvik1.cfg", 0664);
  EXPECT_EQ(Refusal(board, 0, "brelvik1.cfg", FileUse::kRead), "");
  // Files() gives the general interface, and AddToGroup belongs to the twin in memory, hence the
  // cast. File and mode stay as they were, so the new member alone turns "" into a refusal.
  static_cast<testing::MemoryFileSystem&>(memory.Files()).AddToGroup(0, 1000);
  EXPECT_EQ(Refusal(board, 0, "brelvik1.cfg", FileUse::kRead),
            "the file \"DIR/brelvik1.cfg\" may be written by group 0, which holds users other "
            "than root (mode 0664)");
}

// The twin's kernel links, as Linux's: a name under /proc is opened through, and the
// place says what it opens.
TEST(Walk, AKernelLinkIsOpenedThroughNotFollowed) {
  testing::MemoryFileSystem files("/board");
  files.AddFile("/board/activity.log", "x");
  files.AddLink("/proc/self/fd/0", "/board/activity.log");
  files.AddLink("/dev/stdin", "/proc/self/fd/0");
  // No SafeSteps are passed, so ownership has no part in this test.
  Result<Place> place = Walk(files, "/dev/stdin");
  ASSERT_TRUE(place) << place.problem().reason;
  EXPECT_TRUE(place->kernel_link);
  // "0" is the last part of /proc/self/fd/0: the walk followed /dev/stdin as an ordinary link and
  // stopped at the one under /proc, not at activity.log.
  EXPECT_EQ(place->name, "0");
  Result<FileStatus> log = files.Status("/board/activity.log");
  // Both are checked before the ids are read, because either may be empty.
  ASSERT_TRUE(place->entry && log);
  EXPECT_EQ(place->entry->id, log->id);
}

}  // namespace
}  // namespace brelvik
