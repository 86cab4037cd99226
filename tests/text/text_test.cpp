/*
 * Pins the exact bytes that number formatting, string trimming and cutting, and a fixed-width
 * field produce, down to leading blanks and padding.
 */
#include "text/text.h"

#include <gtest/gtest.h>

#include "text/failure.h"

namespace brelvik {
namespace {

// 16,777,216 has eight digits, so it becomes 1.6777216E+07 and the final 6 rounds the seventh
// digit up to 1.677722.
TEST(NumberText, PlainDigitsBelowTenMillionThenSevenSignificantDigits) {
  struct Row {
    float count;
    const char* text;
  } rows[] = {
      {0, " 0"},
      {7, " 7"},
      {365, " 365"},
      {12345, " 12345"},
      {9'999'999, " 9999999"},
      {10'000'000, " 1E+07"},
      {12'000'000, " 1.2E+07"},
      {12'345'678, " 1.234568E+07"},
      {16'777'216, " 1.677722E+07"},

      {1e8f, " 1E+08"},
      {123'456'704.0f, " 1.234567E+08"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(NumberText(row.count), row.text) << "count " << row.count;
  }
}

TEST(NumberText, RoundsHalfUpAtTheSeventhDigit) {
  // 10,000,005 is exact in single precision; its 8th digit is 5.
  EXPECT_EQ(NumberText(10'000'005.0f), " 1.000001E+07");
  // The eighth digit, 4, is dropped, and the zeros left after the point go with it.
  EXPECT_EQ(NumberText(10'000'004.0f), " 1E+07");
}

TEST(TextOperations, TrimTakeRight) {
  EXPECT_EQ(TrimLeadingBlanks("  a b "), "a b ");
  // Only spaces are trimmed: a leading tab stops it, keeping the space behind.
  EXPECT_EQ(TrimLeadingBlanks("\t a"), "\t a");
  EXPECT_EQ(TrimLeadingBlanks("   "), "");

  EXPECT_EQ(TakeRight("a", 2), "a");
  EXPECT_EQ(TakeRight("abc", 0), "");
  EXPECT_EQ(TakeRight("on 09-28-92", 8), "09-28-92");
}

TEST(FixedField, ZeroBytesUntilAssignedThenCutOrPadded) {
  FixedField<25> field;
  EXPECT_EQ(field.Text(), std::string(25, '\0'));
  field.Assign(std::string(30, 'n'));
  EXPECT_EQ(field.Text(), std::string(25, 'n'));
  field.Assign("abc");
  EXPECT_EQ(field.Text(), "abc" + std::string(22, ' '));
  // An assigned empty text gives spaces, unlike the zero bytes of an unassigned field.
  field.Assign("");
  EXPECT_EQ(field.Text(), std::string(25, ' '));
  // The explicit length carries the NUL in; padding counts from 3, not 1.
  field.Assign(std::string("a\0b", 3));
  EXPECT_EQ(field.Text(), std::string("a\0b", 3) + std::string(22, ' '));
}

}  // namespace
}  // namespace brelvik
