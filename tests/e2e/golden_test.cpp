// Whole runs of small boards, their bulletins compared byte for byte with the files in
// tests/boards. BRELVIK_REGENERATE=1 rewrites those files from the current program.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "support/temp_dir.h"

namespace brelvik {
namespace {

namespace fs = std::filesystem;

std::string Lines(std::initializer_list<std::string> lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

std::string Times(const std::string& line, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += line + "\r\n";
  return text;
}

struct GoldenBoard {
  const char* name;
  std::string settings;
  std::string doors;
  std::string log;
};

std::vector<GoldenBoard> Boards() {
  std::string eighty;
  for (int k = 1; k <= 80; ++k) eighty += "Door number " + std::to_string(k) + "\r\n";
  std::string busy = Lines({"x", "Connected at 14400 bps on 01-15-93"});
  for (int k = 1; k <= 80; ++k) busy += Times("  DOOR #: " + std::to_string(k) + " executed", k % 4);
  busy += Times("DOOR #: 4 executed", 1234) + Times("DOOR #: 8 executed", 12345);
  busy += Lines({"Connected at 2400 bps on 12-31-26"});
  return {
      {"one-door", Lines({"Starship BBS", "", "plain.txt", "ansi.ans"}), Lines({"Trade Wars"}),
       Lines({"Call 1", "Connected at 2400 bps on 09-28-92", "DOOR #: 1 executed"}) +
           Times("DOOR #: 1 executed", 6) + Lines({"Connected at 9600 bps on 10-01-92"})},
      {"five-doors-with-gaps", Lines({"", "", "plain.txt", "ansi.ans"}),
       Lines({"", "Legend of the Red Dragon", "", "Trade Wars 2002", "Barren Realms Elite"}),
       Lines({"x", "Connected at 2400 bps on 03-14-97", "DOOR #: 2 executed", "DOOR #: 4 executed",
              "DOOR #: 5 executed DOOR #: 5 executed"})},
      {"eighty-doors", Lines({std::string(60, '='), "", "plain.txt", "ansi.ans"}), eighty, busy},
      {"no-dates", Lines({"Night Owl", "", "plain.txt", "ansi.ans"}),
       Lines({"Usurper", "Tele-Arena", "Solar Realms"}),
       Lines({"Connected at 2400 bps on 09-28-92", "DOOR #: 1 executed", "Connected at 2400 bps on 99",
              "DOOR #: 3 executed"})},
  };
}

TEST(Golden, BulletinsByteForByte) {
  const fs::path goldens = fs::path(BRELVIK_SOURCE_DIR) / "tests" / "boards";
  const bool regenerate = std::getenv("BRELVIK_REGENERATE") != nullptr;
  for (const GoldenBoard& board : Boards()) {
    testing::TempDir dir;
    dir.Write("brelvik1.cfg", board.settings);
    dir.Write("brelvik2.cfg", board.doors);
    dir.Write("activity.log", board.log);
    auto result = testing::RunProgram(dir.Path(), {"activity.log"});
    ASSERT_EQ(result.status, 0) << board.name << ": " << result.err;
    for (const char* file : {"plain.txt", "ansi.ans"}) {
      fs::path golden = goldens / (std::string(board.name) + "." + file);
      std::string actual = dir.Read(file);
      if (regenerate) testing::WriteFile(golden, actual);
      std::string expected = testing::ReadFile(golden);
      EXPECT_EQ(actual, expected) << golden << "\n" << testing::DescribeDifference(expected, actual);
    }
  }
}

}  // namespace
}  // namespace brelvik

namespace brelvik {
namespace {

// The example board's bulletins are committed beside it; the README shows them.
TEST(Golden, ExampleBoardWritesItsCommittedBulletins) {
  const fs::path example = fs::path(BRELVIK_SOURCE_DIR) / "examples" / "board";
  testing::TempDir dir;
  for (const char* file : {"brelvik1.cfg", "brelvik2.cfg", "activity.log"}) {
    fs::copy_file(example / file, dir.Path() / file);
  }
  auto result = testing::RunProgram(dir.Path(), {"activity.log"});
  ASSERT_EQ(result.status, 0) << result.err;
  for (const char* file : {"doors.txt", "doors.ans"}) {
    std::string expected = testing::ReadFile(example / file);
    std::string actual = dir.Read(file);
    EXPECT_EQ(actual, expected) << file << "\n" << testing::DescribeDifference(expected, actual);
  }
}

}  // namespace
}  // namespace brelvik
