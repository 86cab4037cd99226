#include "config/site_settings.h"

#include <gtest/gtest.h>

#include "text/failure.h"
#include "support/memory_source.h"

namespace brelvik {
namespace {

// Spaces around a line are part of its value, and an empty line counts as a line. The second row's
// file ends in two CR LF pairs, so its fourth line is present but empty; with one pair it would
// have three lines and fail as too short.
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

// A final CR LF ends a line without starting another: "a", "b" and "c" count as 3 lines with or
// without it, and an empty file as 0.
TEST(SiteSettings, TooShortFailsNamingTheFile) {
  struct Row {
    std::string file;
    const char* message;
  } rows[] = {
      {"", "settings \"brelvik1.cfg\" in /bbs is too short: it needs 4 lines and has 0"},
      {"a\r\nb\r\nc\r\n",
       "settings \"brelvik1.cfg\" in /bbs is too short: it needs 4 lines and has 3"},
      {"a\r\nb\r\nc", "settings \"brelvik1.cfg\" in /bbs is too short: it needs 4 lines and has 3"},
  };
  for (const Row& row : rows) {
    LineReader reader(MemorySource(row.file), "settings \"brelvik1.cfg\" in /bbs");
    SiteSettings settings;
    try {
      ReadSiteSettings(reader, settings);
      ADD_FAILURE() << "accepted a short file: " << row.file;
    } catch (const Failure& failure) {
      EXPECT_STREQ(failure.what(), row.message);
    }
  }
}

// Only a mark at the very start tells the encoding, however the bytes arrive (a pipe
// hands them over one at a time); the same bytes later, or a file too short to hold a
// mark, are code page 437 text as ever.
TEST(SiteSettings, AByteOrderMarkAtTheStartNamesTheEncoding) {
  const std::string lines = "a\r\nb\r\nc\r\nd\r\n";
  const std::string marked = "settings: it begins with a byte-order mark: it is ";
  struct Row {
    std::string file;
    std::string message;  // empty: read as code page 437
  } rows[] = {
      {"\xFF\xFE" + lines, marked + "UTF-16 LE text, not code page 437"},
      {"\xFE\xFF" + lines, marked + "UTF-16 BE text, not code page 437"},
      {"\xEF\xBB\xBF" + lines, marked + "UTF-8 text, not code page 437"},
      {"\xEF\xBB", "settings is too short: it needs 4 lines and has 1"},  // part of a mark
      {"\xFF", "settings is too short: it needs 4 lines and has 1"},
      {"a\r\n\xEF\xBB\xBF" "b\r\nc\r\nd\r\n", ""},
      {"\xFE\xFE" + lines, ""},
  };
  for (const Row& row : rows) {
    for (std::size_t chunk : {std::size_t{1}, SIZE_MAX}) {
      LineReader reader(MemorySource(row.file, chunk), "settings");
      SiteSettings settings;
      std::string got;
      TextEncoding encoding{};
      try {
        ReadSiteSettings(reader, settings);
      } catch (const EncodingFailure& failure) {
        got = failure.what();
        encoding = failure.Encoding();
      } catch (const Failure& failure) {
        got = failure.what();
      }
      EXPECT_EQ(got, row.message) << row.file << " in pieces of " << chunk;
      if (row.file.starts_with("\xFF\xFE")) {
        EXPECT_EQ(encoding, TextEncoding::kUtf16Le);
      }
    }
  }
}

// What an editor on Linux saves: the file reads as one line that holds line feeds. It
// fails at the first such line, before a short file could be blamed on its length.
TEST(SiteSettings, ALineHoldingALineFeedFailsAtThatLine) {
  struct Row {
    std::string file;
    const char* message;
  } rows[] = {
      {"My BBS\nx\ndoors.txt\ndoors.ans\n",
       "settings: line 1 holds a line feed: lines that end in LF alone must end in CR LF"},
      {"a\r\nb\nc\r\n",
       "settings: line 2 holds a line feed: lines that end in LF alone must end in CR LF"},
      // An LF CR pair stays in the line whole.
      {"My BBS\r\nx\r\ndoors.txt\r\ndoors.ans\n\r\n",
       "settings: line 4 holds a line feed: lines that end in LF alone must end in CR LF"},
      // Converted twice: an empty line after every line would shift the later ones.
      {"My BBS\r\r\nx\r\r\ndoors.txt\r\r\ndoors.ans\r\r\n",
       "settings: line 1 ends in CR CR LF, as after converting it twice: lines must end in CR LF "
       "once"},
      {"My BBS\r\nx\r\ndoors.txt\r\ndoors.ans\r\r\n",
       "settings: line 4 ends in CR CR LF, as after converting it twice: lines must end in CR LF "
       "once"},
  };
  for (const Row& row : rows) {
    // Whole, and a byte at a time: the line ends straddle every read.
    for (std::size_t chunk : {SIZE_MAX, std::size_t{1}}) {
      LineReader reader(MemorySource(row.file, chunk), "settings");
      reader.SetHostPath("bbs/brelvik1.cfg");
      SiteSettings settings;
      try {
        ReadSiteSettings(reader, settings);
        ADD_FAILURE() << "accepted: " << row.file;
      } catch (const LineEndFailure& failure) {
        EXPECT_STREQ(failure.what(), row.message);
        EXPECT_EQ(failure.Path(), "bbs/brelvik1.cfg");
      }
    }
  }
  SiteSettings settings;
  LineReader clean(MemorySource("a\r\nb\r\nc\r\nd\r\ne\nf\r\n"), "settings");
  EXPECT_NO_THROW(ReadSiteSettings(clean, settings)) << "a fifth line is never read";
  // An empty line after CR LF, a lone CR before CR LF and CR CR at the end are other shapes.
  for (const char* file : {"a\r\n\r\nc\r\nd\r\n", "a\rb\r\nc\r\nd\r\n",
                           "a\r\nb\r\nc\r\nd\r\r"}) {
    LineReader other(MemorySource(file, 1), "settings");
    EXPECT_NO_THROW(ReadSiteSettings(other, settings)) << file;
  }
}

}  // namespace
}  // namespace brelvik
