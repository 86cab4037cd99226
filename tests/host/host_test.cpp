/*
 * Runs the host layer against real files in a temporary directory, and the command tail and
 * console translation on plain values. The output tests hold a bulletin open and look at the
 * directory meanwhile: new bytes gather in a file beside the old one, and Close puts that file in
 * its place. InDirectory makes the relative names land in the temporary directory, so it has to
 * stay alive as long as they are used. The input test compares what a LineReader gives with what
 * was written.
 */
#include "host/host.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "files/replace.h"
#include "files/walk.h"
#include "host/console_sequences.h"
#include "host/file_system.h"
#include "support/files_at.h"
#include "support/bulk_reading.h"
#include "support/temp_dir.h"
#include "text/line_reader.h"

namespace brelvik {
namespace {

#if !defined(_WIN32)  // Windows hands over the raw command line itself
// The program's name at argv[0] is left out, so an argc of 1 gives an empty tail. The joining
// forgets where one argument ended: "my" and "log.txt" come out as one name with a blank.
TEST(Host, CommandTailIsTheArgumentsJoinedBySingleBlanks) {
  const char* argv[] = {"brelvik", "my", "log.txt"};
  EXPECT_EQ(HostCommandTail(3, argv), "my log.txt");
  EXPECT_EQ(HostCommandTail(1, argv), "");
}
#endif

// A set, because directory_iterator promises no order. Names that start with a dot are listed too,
// so a leftover such as .doors.txt.brelvik-... is seen.
std::set<std::string> Entries(const std::filesystem::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// The rows share one directory and build on each other: each name is abandoned first, while its
// earlier state still shows, and closed after that.
TEST(HostOutput, ANewBulletinTakesTheOldOnesPlaceOnlyWhenClosed) {
  testing::TempDir dir;
  dir.Write("old.txt", "old bulletin");
  testing::InDirectory here(dir.Path());
  DiskFileSystem disk;
  Warnings warnings;
  struct Row {
    const char* name;
    bool close;  // else abandoned halfway
    const char* after;
  } rows[] = {
      {"old.txt", false, "old bulletin"},
      {"old.txt", true, "new bulletin"},
      {"new.txt", false, nullptr},  // not there at all
      {"new.txt", true, "new bulletin"},
  };
  for (const Row& row : rows) {
    auto sink = testing::CreateOutputAt(disk, row.name, "plain bulletin", warnings);
    sink->Write("new ", 4);
    // With the sink still open, new.txt must not exist yet and old.txt must hold its old text, so
    // a reader never meets half a bulletin.
    EXPECT_EQ(dir.Exists(row.name), std::string(row.name) == "old.txt") << row.name;
    if (dir.Exists(row.name)) {
      EXPECT_EQ(dir.Read(row.name), "old bulletin");
    }
    if (row.close) {
      sink->Write("bulletin", 8);
      sink->Close();
    } else {
      sink->Abandon("bulletin");
    }
    EXPECT_FALSE(sink->IsOpen());
    // The sink is destroyed before the files are looked at, so its destructor is tested too: it
    // must not undo a Close or finish an abandoned bulletin.
    sink.reset();
    if (row.after == nullptr) {
      EXPECT_FALSE(dir.Exists(row.name));
    } else {
      EXPECT_EQ(dir.Read(row.name), row.after)
          << row.name << (row.close ? " closed" : " abandoned");
    }
    std::set<std::string> expected{"old.txt"};
    // For old.txt this adds nothing, since a set holds a name once; for a closed new.txt two names
    // are expected.
    if (row.after != nullptr) expected.insert(row.name);
    EXPECT_EQ(Entries(dir.Path()), expected) << "a file left beside the bulletin";
  }
  // Cleared away so that old.txt alone can be expected below.
  std::filesystem::remove(dir.Path() / "new.txt");
  {
    // Dropped without a Close: nothing replaced, nothing left.
    auto sink = testing::CreateOutputAt(disk, "old.txt", "plain bulletin", warnings);
    sink->Write("x", 1);
  }
  // The text is the one that the second row closed.
  EXPECT_EQ(dir.Read("old.txt"), "new bulletin");
  EXPECT_EQ(Entries(dir.Path()), std::set<std::string>{"old.txt"});
}

// The host's lock (on Windows, a handle without leave to delete) tells what a killed run
// left from what a running run writes.
TEST(HostOutput, LeftoversGoARunningRunsFileStays) {
  testing::TempDir dir;
  dir.Write("doors.txt", "old");
  dir.Write(".doors.txt.brelvik-0123456789abcdef", "left by a killed run");
  testing::InDirectory here(dir.Path());
  DiskFileSystem disk;
  Warnings warnings;
  auto running = testing::CreateOutputAt(disk, "doors.txt", "plain bulletin", warnings);
  // Creating the output already clears the leftover; no Close is needed for it.
  EXPECT_FALSE(dir.Exists(".doors.txt.brelvik-0123456789abcdef"));
  std::set<std::string> with_running = Entries(dir.Path());
  // doors.txt and the file of the running output. The number must be right here, or the check that
  // both survive the second output would prove nothing.
  ASSERT_EQ(with_running.size(), 2u);
  auto second = testing::CreateOutputAt(disk, "doors.txt", "plain bulletin", warnings);
  std::set<std::string> both = Entries(dir.Path());
  EXPECT_EQ(both.size(), 3u);
  for (const std::string& name : with_running) EXPECT_EQ(both.count(name), 1u) << name;
  running->Write("first", 5);
  running->Close();
  // The second run gives up after the first has closed. It may remove its own file but must leave
  // the "first" that now stands in doors.txt.
  second->Abandon("");
  EXPECT_EQ(dir.Read("doors.txt"), "first");
  EXPECT_EQ(Entries(dir.Path()), std::set<std::string>{"doors.txt"});
  EXPECT_TRUE(warnings.empty());
}

TEST(HostOutput, ARegularFileIsKnownByItsIdentity) {
  testing::TempDir dir;
  dir.Write("a.txt", "a");
  dir.Write("b.txt", "b");
  std::filesystem::create_directory(dir.Path() / "sub");
  testing::InDirectory here(dir.Path());
  DiskFileSystem disk;
  auto entry = [&disk](const char* path) {
    Result<Place> place = Walk(disk, path);
    // A failed walk and a place with no entry both come out as nullopt, so a missing file can be
    // tested without telling the two apart.
    return place ? place->entry : std::nullopt;
  };
  // Dereferences without a check, so it may be used just for names that exist.
  auto id = [&entry](const char* path) { return entry(path)->id; };
  ASSERT_TRUE(entry("a.txt"));
  EXPECT_EQ(entry("a.txt")->kind, FileKind::kRegular);
  EXPECT_EQ(id("a.txt"), id("./a.txt"));
  EXPECT_NE(id("a.txt"), id("b.txt"));
  EXPECT_FALSE(entry("missing.txt"));
  EXPECT_EQ(entry("sub")->kind, FileKind::kDirectory);
}

// A disk file is read ahead while the bytes before are worked on: read in bulk it gives
// every byte once, in order, and a reader dropped halfway leaves no read behind it.
TEST(HostInput, AFileReadAheadGivesEveryByteOnceInOrder) {
  testing::TempDir dir;
  const std::string bytes = testing::CrLfLines(5 << 20, 4);
  dir.Write("activity.log", bytes);
  DiskFileSystem disk;
  for (unsigned seed = 1; seed <= 3; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    auto opened = testing::OpenForReadingAt(disk, (dir.Path() / "activity.log").string(), "activity log");
    ASSERT_TRUE(opened);
    LineReader reader(std::move(*opened), "activity log");
    const std::string got = testing::ReadInBulk(reader, seed);
    // The size is asserted first, and the texts are compared as a bool, so that a mismatch does
    // not print the whole log.
    ASSERT_EQ(got.size(), bytes.size());
    EXPECT_TRUE(got == bytes);
  }
  auto opened = testing::OpenForReadingAt(disk, (dir.Path() / "activity.log").string(), "activity log");
  ASSERT_TRUE(opened);
  auto halfway = std::make_unique<LineReader>(std::move(*opened), "activity log");
  for (int i = 0; i < 20; ++i) {
    // Everything unread is skipped before more is asked for. After 20 rounds the file still has
    // bytes left, so the reader is dropped with reading under way.
    halfway->Skip(halfway->Unread().size(), 0);
    ASSERT_TRUE(halfway->ReadMore());
  }
  halfway.reset();  // under the sanitizers and valgrind: the reading thread is gone first
}

// The steps an older Windows console is driven with, for what the progress console sends.
TEST(ConsoleSequences, ProgressBytesBecomeConsoleSteps) {
  using Kind = ConsoleStep::Kind;
  // The starting attributes 0x1F show up in no step, because the first sequence begins with a
  // reset, and a reset gives 0x07. Colours change their bit order on the way: ANSI red 91 becomes
  // 0x0C, and 97 on 104 becomes 0x9F, with the background in the high half.
  auto steps = InterpretConsoleBytes(
      "\x1b[0;37;40m\x1b[2J\x1b[H\x1b[0;91;40m\x1b[5;1Hfive\x1b[6;1H\x1b[0;97;104mx\x1b[0m",
      0x1F);
  // Fields that a kind does not use hold fillers here, and the loop compares them just for the
  // kinds that carry them.
  struct Want {
    Kind kind;
    const char* text;
    std::uint16_t attributes;
    int row;
    int column;
  } want[] = {
      {Kind::kAttributes, "", 0x07, 1, 1},  {Kind::kEraseDisplay, "", 0x07, 1, 1},
      {Kind::kCursor, "", 0, 1, 1},         {Kind::kAttributes, "", 0x0C, 1, 1},
      {Kind::kCursor, "", 0, 5, 1},         {Kind::kText, "five", 0, 1, 1},
      {Kind::kCursor, "", 0, 6, 1},         {Kind::kAttributes, "", 0x9F, 1, 1},
      {Kind::kText, "x", 0, 1, 1},          {Kind::kAttributes, "", 0x07, 1, 1},
  };
  ASSERT_EQ(steps.size(), std::size(want));
  for (std::size_t i = 0; i < steps.size(); ++i) {
    EXPECT_EQ(steps[i].kind, want[i].kind) << i;
    EXPECT_EQ(steps[i].text, want[i].text) << i;
    if (want[i].kind == Kind::kAttributes || want[i].kind == Kind::kEraseDisplay) {
      EXPECT_EQ(steps[i].attributes, want[i].attributes) << i;
    }
    if (want[i].kind == Kind::kCursor) {
      EXPECT_EQ(steps[i].row, want[i].row) << i;
      EXPECT_EQ(steps[i].column, want[i].column) << i;
    }
  }
}

TEST(ConsoleSequences, StrayAndCutSequences) {
  // A lone ESC is text; a sequence cut short at the end is dropped; unknown ones ignored.
  auto steps = InterpretConsoleBytes("a\x1bz\x1b[5Xb\x1b[1;3", 0x07);
  // The pieces are joined because the number of text steps is not part of the rule; what counts is
  // that no other kind of step appears and no text is lost.
  std::string text;
  for (const ConsoleStep& step : steps) {
    ASSERT_EQ(step.kind, ConsoleStep::Kind::kText);
    text += step.text;
  }
  EXPECT_EQ(text, "a\x1bzb");
}

}  // namespace
}  // namespace brelvik
