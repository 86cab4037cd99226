// The replace rule over a file system in memory: what is written aside, what is written
// in place, and what is left when a step fails. The disk's own part (a rename over a
// file, modes, owners, signals) is in tests/e2e/replace_test.cpp.
#include "files/replace.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "support/files_at.h"
#include "support/memory_file_system.h"
#include "text/failure.h"
#include "text/interrupt.h"
#include "support/failure_of.h"

namespace brelvik {
namespace {

using testing::MemoryFileSystem;
using Step = MemoryFileSystem::Step;

using testing::FailureOf;

TEST(ReplaceRule, ATemporaryNameBesideTheTarget) {
  const std::regex shape(R"(\.doors\.txt\.brelvik-[0-9a-f]{16})");
  std::string first = TemporaryName("doors.txt", 42, 0);
  EXPECT_TRUE(std::regex_match(first, shape)) << first;
  EXPECT_TRUE(IsTemporaryName("doors.txt", first));
  EXPECT_NE(TemporaryName("doors.txt", 42, 1), first);
  EXPECT_NE(TemporaryName("doors.txt", 43, 0), first);
  // A long name is cut so that the suffix still fits in a level.
  std::string long_name = TemporaryName(std::string(300, 'n'), 1, 0);
  EXPECT_EQ(long_name.size(), 1 + 200 + std::string(".brelvik-").size() + 16);
  EXPECT_TRUE(IsTemporaryName(std::string(300, 'n'), long_name));
}

// Only names the program makes count as its own: what a person might call a copy does
// not, nor a temporary of another bulletin, nor the six-letter form of older runs.
TEST(ReplaceRule, OnlyItsOwnNamesAreTemporaries) {
  struct Row {
    const char* entry;
    bool ours;
  } rows[] = {
      {".doors.txt.brelvik-0123456789abcdef", true},
      {".doors.txt.brelvik-backup", false},
      {".doors.txt.brelvik-before", false},
      {".doors.txt.brelvik-200312", false},
      {".doors.txt.brelvik-monday", false},
      {".doors.txt.brelvik-0123456789ABCDEF", false},
      {".doors.txt.brelvik-0123456789abcdeg", false},
      {".doors.txt.brelvik-0123456789abcde", false},
      {".doors.txt.brelvik-0123456789abcdef0", false},
      {".doors.ans.brelvik-0123456789abcdef", false},
      {"doors.txt.brelvik-0123456789abcdef", false},
  };
  for (const Row& row : rows) EXPECT_EQ(IsTemporaryName("doors.txt", row.entry), row.ours) << row.entry;
}

TEST(ReplaceRule, EachStepThatFailsLeavesTheOldFileAndNothingBesideIt) {
  struct Row {
    Step step;
    const char* path;  // the path the step is given
    const char* message;
  } rows[] = {
      {Step::kWrite, nullptr, "cannot write bulletin \"doors.txt\": Input/output error"},
      {Step::kSync, nullptr, "cannot write bulletin \"doors.txt\": Input/output error"},
      {Step::kClose, nullptr, "cannot close bulletin \"doors.txt\": Input/output error"},
      {Step::kRename, "doors.txt", "cannot replace bulletin \"doors.txt\": Input/output error"},
  };
  for (const Row& row : rows) {
    MemoryFileSystem files;
    Warnings warnings;
    files.AddFile("doors.txt", "old");
    auto sink = testing::CreateOutputAt(files, "doors.txt", "bulletin \"doors.txt\"", warnings);
    std::vector<std::string> names = files.Names("/board");
    ASSERT_EQ(names.size(), 2u);
    const std::string temp = names[0];  // ".doors.txt.brelvik-..." sorts first
    files.Fail(row.step, row.path != nullptr ? row.path : temp, "Input/output error");
    EXPECT_EQ(FailureOf([&] {
                sink->Write("new", 3);
                sink->Close();
              }),
              row.message);
    EXPECT_FALSE(sink->IsOpen());
    EXPECT_EQ(files.Read("doors.txt"), "old");
    EXPECT_EQ(files.Names("/board"), std::vector<std::string>{"doors.txt"});
  }
}

TEST(ReplaceRule, ALinkStaysALinkAndTheFileItNamesIsReplaced) {
  MemoryFileSystem files;
  Warnings warnings;
  files.AddFile("/srv/bulletins/doors.txt", "old", 0640);
  files.AddLink("doors.txt", "/srv/bulletins/doors.txt");
  files.AddLink("/srv/bulletins/doors.ans", "doors.txt");  // relative to its own directory
  for (const char* name : {"doors.txt", "/srv/bulletins/doors.ans"}) {
    auto sink = testing::CreateOutputAt(files, name, "bulletin", warnings);
    EXPECT_EQ(files.Names("/srv/bulletins").size(), 3u) << "written beside the file it names";
    sink->Write(name, std::string(name).size());
    sink->Close();
    EXPECT_TRUE(files.IsLink(name));
    EXPECT_EQ(files.Read("/srv/bulletins/doors.txt"), name);
    EXPECT_EQ(files.ModeOf("/srv/bulletins/doors.txt"), 0640u);
  }
}

TEST(ReplaceRule, WhatIsWrittenInPlace) {
  MemoryFileSystem files;
  Warnings warnings;
  files.AddDevice("/dev/null");
  files.AddDirectory("/srv/locked", 0555);
  files.AddFile("/srv/locked/doors.txt", "old", 0644);
  files.AddDirectory("/tmp", 01777);
  files.SetOwner("/tmp", 0);
  files.AddFile("/tmp/doors.txt", "old", 0666);
  files.SetOwner("/tmp/doors.txt", 2000);  // another user's, in a sticky directory
  for (const char* name : {"/dev/null", "/srv/locked/doors.txt", "/tmp/doors.txt"}) {
    auto sink = testing::CreateOutputAt(files, name, "bulletin", warnings);
    sink->Write("new", 3);
    if (std::string(name) != "/dev/null") {
      EXPECT_EQ(files.Read(name), "new") << name << ": written where it is";
    }
    sink->Close();
    EXPECT_EQ(files.Names(std::filesystem::path(name).parent_path().string()).size(), 1u) << name;
  }
  EXPECT_EQ(files.DeviceBytes("/dev/null"), "new");
  // Neither the file in the directory we may not write, nor another user's file in a
  // sticky one, could be replaced whole; the sysop is told why.
  const std::string risk =
      "bulletin is written in place, so a full disk or a kill can leave it cut short and "
      "callers can read it half-written: ";
  EXPECT_EQ(warnings,
            (Warnings{risk + "no new file may be made in its directory /srv/locked (Permission "
                             "denied), which replacing it whole needs; make that directory "
                             "writable for the user that runs the job",
                      risk + "it belongs to user 2000 and its directory /tmp is sticky, so only "
                             "that user may replace it; let that user run the job, or give the "
                             "bulletin to the user that runs it"}));
  // A device keeps what it took when the run stops.
  auto sink = testing::CreateOutputAt(files, "/dev/null", "bulletin", warnings);
  sink->Abandon("more");
  EXPECT_EQ(files.DeviceBytes("/dev/null"), "newmore");
}

// A bulletin mounted on its own: seen beforehand (the host says so) or only when the
// rename is refused as busy, it is written where it is, with the warning, and nothing is
// left beside it.
TEST(ReplaceRule, AFileMountedOnItsOwnIsWrittenInPlace) {
  const std::string why =
      "bulletin is written in place, so a full disk or a kill can leave it cut short and "
      "callers can read it half-written: it is mounted on its own in its directory /board, "
      "so no new file can take its place; mount the directory rather than the file";
  for (bool seen_before : {true, false}) {
    SCOPED_TRACE(seen_before ? "seen beforehand" : "the rename is busy");
    MemoryFileSystem files;
    Warnings warnings;
    files.AddFile("doors.txt", "old");
    if (seen_before) {
      files.SetMountedOnItsOwn("doors.txt");
    } else {
      files.Fail(Step::kRename, "doors.txt", "Device or resource busy");
    }
    auto sink = testing::CreateOutputAt(files, "doors.txt", "bulletin", warnings);
    sink->Write("new", 3);
    sink->Close();
    EXPECT_EQ(files.Read("doors.txt"), "new");
    EXPECT_EQ(files.Names("/board"), std::vector<std::string>{"doors.txt"});
    EXPECT_EQ(warnings, Warnings{why});
  }
}

TEST(ReplaceRule, RefusedBeforeAnyFileIsWrittenAside) {
  MemoryFileSystem files;
  Warnings warnings;
  files.AddFile("readonly.txt", "old", 0444);
  files.AddDirectory("sub");
  files.AddDirectory("/srv/locked", 0555);
  struct Row {
    const char* path;
    const char* message;
  } rows[] = {
      {"readonly.txt", "cannot create bulletin \"x\": Permission denied"},
      {"sub", "cannot create bulletin \"x\": Is a directory"},
      {"nodir/x.txt", "cannot create bulletin \"x\": No such file or directory"},
      {"/srv/locked/new.txt", "cannot create bulletin \"x\": Permission denied"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(FailureOf([&] { testing::CreateOutputAt(files, row.path, "bulletin \"x\"", warnings); }),
              row.message);
  }
  EXPECT_EQ(files.Names("/board"), (std::vector<std::string>{"readonly.txt", "sub"}));
  EXPECT_TRUE(files.Names("/srv/locked").empty());
}

TEST(ReplaceRule, TheOldFilesModeAndGroupCarryOver) {
  MemoryFileSystem files;
  Warnings warnings;
  files.AddFile("doors.txt", "old", 0640);
  files.SetGroup("doors.txt", 50);
  files.SetOwner("/board", 0);
  files.SetOwner("doors.txt", 0);
  files.SetUser(0);
  auto sink = testing::CreateOutputAt(files, "doors.txt", "bulletin", warnings);
  sink->Close();
  EXPECT_EQ(files.ModeOf("doors.txt"), 0640u);
  EXPECT_EQ(files.OwnerOf("doors.txt"), 0u);
  EXPECT_EQ(files.GroupOf("doors.txt"), 50u);
  // A new file takes what the host gives it.
  auto fresh = testing::CreateOutputAt(files, "new.txt", "bulletin", warnings);
  fresh->Close();
  EXPECT_EQ(files.ModeOf("new.txt"), 0644u);
}

// What killed runs left beside a bulletin goes; what a running run holds, and any file
// that is not such a leftover, stays.
TEST(ReplaceRule, LeftoversNoRunHoldsAreRemoved) {
  MemoryFileSystem files;
  Warnings warnings;
  files.AddFile("doors.txt", "old");
  const std::string leftover = ".doors.txt.brelvik-0123456789abcdef";
  files.AddFile(leftover, "left by a killed run");
  const std::vector<std::string> kept = {
      ".doors.txt.brelvik-backup", ".doors.txt.brelvik-before", ".doors.txt.brelvik-200312",
      ".doors.txt.brelvik-k1lled",  // the form of older runs: a person may have made it
      ".doors.txt.brelvik-0123456789ABCDEF", ".other.txt.brelvik-0123456789abcdef",
      "doors.txt.brelvik-0123456789abcdef", ".doors.txt.brelvik-fedcba9876543210"};
  for (const std::string& name : kept) files.AddFile(name, "not a leftover of doors.txt");
  files.SetOwner(".doors.txt.brelvik-fedcba9876543210", 2000);  // another user's
  files.AddDirectory(".doors.txt.brelvik-00000000000000ff");     // not a regular file
  auto running = testing::CreateOutputAt(files, "doors.txt", "bulletin", warnings);
  EXPECT_FALSE(files.Exists(leftover));
  for (const std::string& name : kept) EXPECT_TRUE(files.Exists(name)) << name;
  EXPECT_TRUE(files.Exists(".doors.txt.brelvik-00000000000000ff"));
  std::vector<std::string> before = files.Names("/board");
  // A second run beside the first leaves the first one's file alone.
  auto second = testing::CreateOutputAt(files, "doors.txt", "bulletin", warnings);
  EXPECT_EQ(files.Names("/board").size(), before.size() + 1);
  running->Write("first", 5);
  running->Close();
  EXPECT_EQ(files.Read("doors.txt"), "first");
  second->Abandon("");
  EXPECT_EQ(files.Names("/board").size(), kept.size() + 2);
}

TEST(ReplaceRule, AStopBeforeTheRenameKeepsTheOldFile) {
  MemoryFileSystem files;
  Warnings warnings;
  files.AddFile("doors.txt", "old");
  auto sink = testing::CreateOutputAt(files, "doors.txt", "bulletin", warnings);
  sink->Write("new", 3);
  NoteInterrupt();
  EXPECT_THROW(sink->Close(), Interrupted);
  ForgetInterrupt();
  EXPECT_FALSE(sink->IsOpen());
  EXPECT_EQ(files.Read("doors.txt"), "old");
  EXPECT_EQ(files.Names("/board"), std::vector<std::string>{"doors.txt"});
}

// The new bulletin is in place, but a disk that cannot keep its name may lose it.
TEST(ReplaceRule, ADirectorySyncThatFailsFailsTheClose) {
  MemoryFileSystem files;
  Warnings warnings;
  files.AddFile("doors.txt", "old");
  files.Fail(Step::kSync, "/board", "Input/output error");
  auto sink = testing::CreateOutputAt(files, "doors.txt", "bulletin \"doors.txt\"", warnings);
  sink->Write("new", 3);
  EXPECT_EQ(FailureOf([&] { sink->Close(); }),
            "cannot sync the directory of bulletin \"doors.txt\" (the new bulletin is in place "
            "but may not survive a crash): Input/output error");
  EXPECT_EQ(files.Read("doors.txt"), "new");
  EXPECT_EQ(files.Names("/board"), std::vector<std::string>{"doors.txt"});
}

}  // namespace
}  // namespace brelvik
