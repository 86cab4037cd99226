#include "config/site_settings.h"

#include <gtest/gtest.h>

#include "run/failure.h"
#include "support/temp_dir.h"

namespace brelvik {
namespace {

TEST(SiteSettings, FirstFourLinesAsRead) {
  struct Row {
    const char* what;
    std::string file;
    SiteSettings expected;
  } rows[] = {
      {"four lines, the last without an end", "  My BBS \r\nx\r\ndoors.txt\r\ndoors.ans",
       {"  My BBS ", "x", "doors.txt", "doors.ans"}},
      {"three lines and an empty fourth", "a\r\nb\r\nc\r\n\r\n", {"a", "b", "c", ""}},
      {"later lines never read", "a\r\nb\r\nc\r\nd\r\n" + std::string(40'000, 'x'),
       {"a", "b", "c", "d"}},
      {"empty system name", "\r\n\r\np\r\na\r\n", {"", "", "p", "a"}},
  };
  for (const Row& row : rows) {
    testing::TempDir dir;
    dir.Write("brelvik1.cfg", row.file);
    testing::InDirectory here(dir.Path());
    OpenFile file;
    SiteSettings settings;
    ReadSiteSettings(file, settings);
    EXPECT_FALSE(file.IsOpen()) << row.what;
    EXPECT_EQ(settings.system_name, row.expected.system_name) << row.what;
    EXPECT_EQ(settings.second_line, row.expected.second_line) << row.what;
    EXPECT_EQ(settings.plain_bulletin_path, row.expected.plain_bulletin_path) << row.what;
    EXPECT_EQ(settings.ansi_bulletin_path, row.expected.ansi_bulletin_path) << row.what;
  }
}

TEST(SiteSettings, TooShortFailsNamingTheFile) {
  for (std::string file : {"", "a\r\nb\r\nc\r\n", "a\r\nb\r\nc"}) {
    testing::TempDir dir;
    dir.Write("brelvik1.cfg", file);
    testing::InDirectory here(dir.Path());
    OpenFile file_slot;
    SiteSettings settings;
    try {
      ReadSiteSettings(file_slot, settings);
      ADD_FAILURE() << "accepted a short file";
    } catch (const Failure& failure) {
      EXPECT_NE(std::string(failure.what()).find("brelvik1.cfg is too short"), std::string::npos)
          << failure.what();
    }
  }
}

TEST(SiteSettings, MissingFileFails) {
  testing::TempDir dir;
  testing::InDirectory here(dir.Path());
  OpenFile file;
  SiteSettings settings;
  EXPECT_THROW(ReadSiteSettings(file, settings), Failure);
}

}  // namespace
}  // namespace brelvik
