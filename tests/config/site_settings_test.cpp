#include "config/site_settings.h"

#include <gtest/gtest.h>

#include "text/failure.h"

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
    LineReader reader(MemorySource(row.file), "site settings file");
    SiteSettings settings;
    ReadSiteSettings(reader, settings);
    EXPECT_EQ(settings.system_name, row.expected.system_name) << row.what;
    EXPECT_EQ(settings.second_line, row.expected.second_line) << row.what;
    EXPECT_EQ(settings.plain_bulletin_path, row.expected.plain_bulletin_path) << row.what;
    EXPECT_EQ(settings.ansi_bulletin_path, row.expected.ansi_bulletin_path) << row.what;
  }
}

TEST(SiteSettings, TooShortFailsNamingTheFile) {
  for (std::string file : {"", "a\r\nb\r\nc\r\n", "a\r\nb\r\nc"}) {
    LineReader reader(MemorySource(file), "site settings file");
    SiteSettings settings;
    try {
      ReadSiteSettings(reader, settings);
      ADD_FAILURE() << "accepted a short file";
    } catch (const Failure& failure) {
      EXPECT_NE(std::string(failure.what()).find("brelvik1.cfg is too short"), std::string::npos)
          << failure.what();
    }
  }
}

}  // namespace
}  // namespace brelvik
