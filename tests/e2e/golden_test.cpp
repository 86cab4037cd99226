// One golden board: its folder holds brelvik1.cfg, brelvik2.cfg and activity.log, whose
// settings name doors.txt and doors.ans, and the two bulletins the program must write
// for them, byte for byte. CTest runs it once per folder (tests/boards/*, the example
// board), naming the folder from the source directory; a board whose log is made by a
// rule (activity.log.cmake) is given the made log too. BRELVIK_REGENERATE=1 rewrites
// the folder's bulletins from the current program, after a deliberate change.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "support/process.h"
#include "support/temp_dir.h"

namespace brelvik {
namespace {

namespace fs = std::filesystem;

fs::path board_folder;
fs::path board_log;  // the folder's activity.log, or one made by its rule

TEST(Golden, BulletinsByteForByte) {
  ASSERT_TRUE(fs::is_directory(board_folder)) << board_folder;
  testing::TempDir dir;
  for (const char* file : {"brelvik1.cfg", "brelvik2.cfg"}) {
    fs::copy_file(board_folder / file, dir.Path() / file);
  }
  fs::copy_file(board_log, dir.Path() / "activity.log");
  auto result = testing::RunProgram(dir.Path(), {"activity.log"});
  ASSERT_EQ(result.status, 0) << result.err;
  const bool regenerate = std::getenv("BRELVIK_REGENERATE") != nullptr;
  for (const char* file : {"doors.txt", "doors.ans"}) {
    ASSERT_TRUE(dir.Exists(file)) << "no " << file << ": brelvik1.cfg must name doors.txt and "
                                  << "doors.ans\n" << result.err;
    fs::path golden = board_folder / file;
    std::string actual = dir.Read(file);
    if (regenerate) testing::WriteFile(golden, actual);
    std::string expected = testing::ReadFile(golden);
    // Not EXPECT_EQ: both whole bulletins would bury the difference.
    EXPECT_TRUE(actual == expected)
        << golden << "\n" << testing::DescribeDifference(expected, actual);
  }
}

}  // namespace
}  // namespace brelvik

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (argc != 2 && argc != 3) {
    std::cerr << "usage: " << argv[0] << " BOARD-FOLDER (from the source directory) [LOG]\n";
    return 2;
  }
  brelvik::board_folder = std::filesystem::path(BRELVIK_SOURCE_DIR) / argv[1];
  brelvik::board_log = argc == 3 ? std::filesystem::path(argv[2])
                                 : brelvik::board_folder / "activity.log";
  return RUN_ALL_TESTS();
}
