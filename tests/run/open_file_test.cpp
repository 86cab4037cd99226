// Names become open files here: the board's rules, the host's lookup and open.
#include "run/open_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "support/temp_dir.h"
#include "text/failure.h"

namespace brelvik {
namespace {

// One OpenFile serves the successful open and then the failing rows, so each failure must leave it
// closed and ready for the next name.
TEST(OpenFile, OpensHostFilesUnderTheNameRules) {
  testing::TempDir dir;
  dir.Write("activity.log", "abc\r\n");
  std::filesystem::create_directory(dir.Path() / "adir");
  testing::InDirectory here(dir.Path());
  OpenFile file;
  // The name is matched without regard to case, and the line comes back without its line end.
  EXPECT_EQ(file.OpenReader("ACTIVITY.LOG", "activity log").ReadLine(), "abc");
  file.Close();
  EXPECT_FALSE(file.IsOpen());

  struct Row {
    const char* name;
    const char* message;
  } rows[] = {
#if defined(_WIN32)
      {"MISSING.LOG", "cannot open activity log \"MISSING.LOG\": "},  // and the host's words
#else
      {"MISSING.LOG", "cannot open activity log \"MISSING.LOG\": No such file or directory"},
      {"ADIR", "cannot open activity log \"ADIR\": Is a directory"},
#endif
      {"", "cannot open activity log \"\": no file name given"},
      {"A*.LOG", "cannot open activity log \"A*.LOG\": the character '*' is not allowed in a name"},
  };
  for (const Row& row : rows) {
    try {
      file.OpenReader(row.name, "activity log");
      ADD_FAILURE() << row.name << " opened";
      // Reached just when a name opened against expectation; closing it keeps one wrong row from
      // upsetting the next.
      file.Close();
    } catch (const Failure& failure) {
      // Compares as many characters as the row gives, so a row may stop before words that depend
      // on the host.
      EXPECT_EQ(std::string(failure.what()).substr(0, std::strlen(row.message)), row.message);
    }
    EXPECT_FALSE(file.IsOpen());
  }
}

TEST(OpenFile, CreateReplacesAnExistingFile) {
  testing::TempDir dir;
  // Far longer than the new text, so any old bytes left behind would show in the comparison.
  dir.Write("OLD.TXT", std::string(10'000, 'o'));
  testing::InDirectory here(dir.Path());
  OpenFile file;
  std::string warning;  // none for these
  file.CreateWriter("old.txt", "bulletin", warning).WriteLine("new");
  file.Close();
  EXPECT_EQ(dir.Read("OLD.TXT"), "new\r\n");
}

TEST(OpenFile, ABulletinMayNotBeAFileTheRunRead) {
  testing::TempDir dir;
  dir.Write("activity.log", "abc\r\n");
  testing::InDirectory here(dir.Path());
  OpenFile file;
  std::string warning;  // none for these
  // The log's identity must outlast the Close that follows, because the bulletins are created
  // after the log has been read.
  file.OpenLog("activity.log");
  file.Close();
  try {
    // Typed in another case than the log, so comparing the two names as text would not catch it.
    // The message quotes both names as they were given.
    file.CreateWriter("ACTIVITY.LOG", "plain bulletin", warning);
    ADD_FAILURE() << "the log was opened for writing";
  } catch (const Failure& failure) {
    // Found without regard to case (on Windows by Windows itself).
    EXPECT_STREQ(failure.what(),
                 "plain bulletin \"ACTIVITY.LOG\" is the activity log \"activity.log\": not written");
  }
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(dir.Read("activity.log"), "abc\r\n");
  // The refusal must not block the object: the same OpenFile goes on to write a bulletin under
  // another name.
  file.CreateWriter("doors.txt", "plain bulletin", warning).WriteLine("x");
  file.Close();
  EXPECT_EQ(dir.Read("doors.txt"), "x\r\n");
}

TEST(OpenFile, AbandonKeepsTheOldBulletin) {
  testing::TempDir dir;
  dir.Write("doors.txt", "old");
  testing::InDirectory here(dir.Path());
  OpenFile file;
  std::string warning;  // none for these
  // More than the buffer holds, so part of the new text has been written out by the time of the
  // Abandon, and none of it may reach doors.txt.
  file.CreateWriter("doors.txt", "plain bulletin", warning).WriteLine(std::string(10'000, 'n'));
  file.Abandon();
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(dir.Read("doors.txt"), "old");
}

TEST(OpenFile, CreateFailures) {
  testing::TempDir dir;
  std::filesystem::create_directory(dir.Path() / "sub");
  testing::InDirectory here(dir.Path());
  OpenFile file;
  std::string warning;  // none for these
  // The names fail at different stages, some by the board's rules and some on the disk: NODIR is
  // missing, and SUB matches the directory made above. Whatever the stage, the object must not
  // count as open.
  for (const char* name : {"", "NODIR\\X.TXT", "SUB", "A<B", "DOORUSAGE.TXT"}) {
    EXPECT_THROW(file.CreateWriter(name, "bulletin", warning), Failure) << name;
    EXPECT_FALSE(file.IsOpen()) << name;
  }
}

#if !defined(_WIN32)  // a device that is always full
TEST(OpenFile, AFullDiskFailsTheWriteThenTheCloseHasNothingLeft) {
  OpenFile file;
  std::string warning;  // none for these
  // The writer belongs to the OpenFile, so this reference is good just while that bulletin is
  // open.
  LineWriter& out = file.CreateWriter("/dev/full", "plain bulletin", warning);
  try {
    out.WriteLine(std::string(10'000, 'x'));  // more than the buffer: written out at once
    ADD_FAILURE() << "no failure on /dev/full";
  } catch (const Failure& failure) {
    EXPECT_STREQ(failure.what(), "cannot write plain bulletin \"/dev/full\": No space left on device");
  }
  // The failure was already reported by the write; a second one here would replace the first
  // message with a later one.
  EXPECT_NO_THROW(file.Close());

  file.CreateWriter("/dev/full", "plain bulletin", warning).WriteLine("short");  // still buffered
  // The buffered line is written out by Close, so this is where the full device is noticed. The
  // file counts as closed all the same.
  EXPECT_THROW(file.Close(), Failure);
  EXPECT_FALSE(file.IsOpen());
}
#endif

}  // namespace
}  // namespace brelvik
