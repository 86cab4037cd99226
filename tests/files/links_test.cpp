// Which links a root run follows, over a file system in memory: only those that root or
// the owner of the directory holding the link owns, on every level of the way.
#include "files/links.h"

#include <gtest/gtest.h>

#include "support/memory_file_system.h"

namespace brelvik {
namespace {

using testing::MemoryFileSystem;

std::string Refusal(MemoryFileSystem& files, const std::string& path) {
  Result<void> trusted = CheckLinksOnTheWay(files, path);
  return trusted ? "" : trusted.problem().reason;
}

TEST(Links, AsRootOnlyTrustedLinksAreFollowed) {
  MemoryFileSystem files;
  files.AddDirectory("/home/bob");
  files.SetOwner("/home/bob", 2000);
  files.AddFile("/home/bob/secret.txt", "x");
  files.AddDirectory("/srv/bbs");
  files.SetOwner("/srv/bbs", 0);
  files.SetOwner("/srv", 0);
  files.AddLink("/srv/bbs/bob.txt", "/home/bob/secret.txt");  // bob's, in root's directory
  files.SetOwner("/srv/bbs/bob.txt", 2000);
  files.AddLink("/srv/bbs/root.txt", "/home/bob/secret.txt");
  files.SetOwner("/srv/bbs/root.txt", 0);
  files.AddLink("/home/bob/own.txt", "secret.txt");  // bob's, in bob's directory
  files.SetOwner("/home/bob/own.txt", 2000);
  files.AddLink("/srv/bbs/to-bob", "/home/bob");
  files.SetOwner("/srv/bbs/to-bob", 0);
  files.AddLink("/srv/bbs/via", "bob.txt");  // root's link to bob's link
  files.SetOwner("/srv/bbs/via", 0);
  const std::string refused =
      "the symbolic link \"/srv/bbs/bob.txt\" belongs to user 2000, not to root or the "
      "directory's owner: not followed";
  struct Row {
    const char* path;
    std::string refusal;
  } rows[] = {
      {"/srv/bbs/bob.txt", refused},
      {"/srv/bbs/via", refused},
      {"/srv/bbs/root.txt", ""},
      {"/home/bob/own.txt", ""},
      {"/srv/bbs/to-bob/own.txt", ""},
      {"/srv/bbs/missing.txt", ""},
  };
  files.SetUser(0);
  for (const Row& row : rows) EXPECT_EQ(Refusal(files, row.path), row.refusal) << row.path;
  files.SetUser(1000);  // a user's own run follows what it may
  EXPECT_EQ(Refusal(files, "/srv/bbs/bob.txt"), "");
}

}  // namespace
}  // namespace brelvik
