// The replace rule over a file system in memory: what is written aside, what is written
// in place, and what is left when a step fails. The disk's own part (a rename over a
// file, modes, owners, signals) is in tests/e2e/replace_test.cpp.
#include "files/replace.h"

#include <gtest/gtest.h>

#include <regex>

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
  const std::regex shape(R"(bbs/\.doors\.txt\.brelvik-[0-9a-z]{6})");
  std::string first = TemporaryName("bbs/", "bbs/doors.txt", 42, 0);
  EXPECT_TRUE(std::regex_match(first, shape)) << first;
  EXPECT_NE(TemporaryName("bbs/", "bbs/doors.txt", 42, 1), first);
  EXPECT_NE(TemporaryName("bbs/", "bbs/doors.txt", 43, 0), first);
  // A long name is cut so that the suffix still fits in a level.
  std::string long_name = TemporaryName("", std::string(300, 'n'), 1, 0);
  EXPECT_EQ(long_name.size(), 1 + 200 + std::string(".brelvik-").size() + 6);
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
    auto sink = CreateOutput(files, "doors.txt", "bulletin \"doors.txt\"", warnings);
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
    auto sink = CreateOutput(files, name, "bulletin", warnings);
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
    auto sink = CreateOutput(files, name, "bulletin", warnings);
    sink->Write("new", 3);
    if (std::string(name) != "/dev/null") {
      EXPECT_EQ(files.Read(name), "new") << name << ": written where it is";
    }
    sink->Close();
    EXPECT_EQ(files.Names(files.DirectoryOf(name)).size(), 1u) << name;
  }
  EXPECT_EQ(files.DeviceBytes("/dev/null"), "new");
  // Only the file in the directory we may not write could have been replaced whole.
  EXPECT_EQ(warnings,
            Warnings{"bulletin is written in place, so a full disk or a kill can leave it cut "
                     "short and callers can read it half-written: no new file in /srv/locked/ "
                     "(Permission denied)"});
  // A device keeps what it took when the run stops.
  auto sink = CreateOutput(files, "/dev/null", "bulletin", warnings);
  sink->Abandon("more");
  EXPECT_EQ(files.DeviceBytes("/dev/null"), "newmore");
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
    EXPECT_EQ(FailureOf([&] { CreateOutput(files, row.path, "bulletin \"x\"", warnings); }),
              row.message);
  }
  EXPECT_EQ(files.Names("/board"), (std::vector<std::string>{"readonly.txt", "sub"}));
  EXPECT_TRUE(files.Names("/srv/locked").empty());
}

TEST(ReplaceRule, TheOldFilesModeAndAsRootItsOwnerCarryOver) {
  MemoryFileSystem files;
  Warnings warnings;
  files.AddFile("doors.txt", "old", 0604);
  files.SetOwner("doors.txt", 2000);
  files.SetUser(0);
  auto sink = CreateOutput(files, "doors.txt", "bulletin", warnings);
  sink->Close();
  EXPECT_EQ(files.ModeOf("doors.txt"), 0604u);
  EXPECT_EQ(files.OwnerOf("doors.txt"), 2000u);
  // A new file takes what the host gives it.
  auto fresh = CreateOutput(files, "new.txt", "bulletin", warnings);
  fresh->Close();
  EXPECT_EQ(files.ModeOf("new.txt"), 0644u);
}

// What killed runs left beside a bulletin goes; what a running run holds, and any file
// that is not such a leftover, stays.
TEST(ReplaceRule, LeftoversNoRunHoldsAreRemoved) {
  MemoryFileSystem files;
  Warnings warnings;
  files.AddFile("doors.txt", "old");
  files.AddFile(".doors.txt.brelvik-k1lled", "left by a killed run");
  const std::vector<std::string> kept = {".doors.txt.brelvik-K1LLED", ".doors.txt.brelvik-short",
                                         ".other.txt.brelvik-k1lled", "doors.txt.brelvik-k1lled"};
  for (const std::string& name : kept) files.AddFile(name, "not a leftover of doors.txt");
  auto running = CreateOutput(files, "doors.txt", "bulletin", warnings);
  EXPECT_FALSE(files.Exists(".doors.txt.brelvik-k1lled"));
  for (const std::string& name : kept) EXPECT_TRUE(files.Exists(name)) << name;
  std::vector<std::string> before = files.Names("/board");
  // A second run beside the first leaves the first one's file alone.
  auto second = CreateOutput(files, "doors.txt", "bulletin", warnings);
  EXPECT_EQ(files.Names("/board").size(), before.size() + 1);
  running->Write("first", 5);
  running->Close();
  EXPECT_EQ(files.Read("doors.txt"), "first");
  second->Abandon("");
  EXPECT_EQ(files.Names("/board").size(), kept.size() + 1);
}

TEST(ReplaceRule, AStopBeforeTheRenameKeepsTheOldFile) {
  MemoryFileSystem files;
  Warnings warnings;
  files.AddFile("doors.txt", "old");
  auto sink = CreateOutput(files, "doors.txt", "bulletin", warnings);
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
  auto sink = CreateOutput(files, "doors.txt", "bulletin \"doors.txt\"", warnings);
  sink->Write("new", 3);
  EXPECT_EQ(FailureOf([&] { sink->Close(); }),
            "cannot sync the directory of bulletin \"doors.txt\" (the new bulletin is in place "
            "but may not survive a crash): Input/output error");
  EXPECT_EQ(files.Read("doors.txt"), "new");
  EXPECT_EQ(files.Names("/board"), std::vector<std::string>{"doors.txt"});
}

}  // namespace
}  // namespace brelvik
