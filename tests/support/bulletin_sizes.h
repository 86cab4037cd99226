#pragma once
// The length of each bulletin as its layout gives it, for tests that check a whole file
// by its size. Both titles hold two 8-character dates, or none.
#include <algorithm>
#include <cstddef>

namespace brelvik::testing {

inline constexpr std::size_t kTitleDates = 8 + 8;

// The empty line (2), the title without the name (38), the box's three lines (3 x 75),
// the closing rule (74), the footer (20) and the last empty line (2); then 74 a row.
inline std::size_t PlainBulletinSize(std::size_t name_length, int rows, bool dates = true) {
  return 361 + name_length + 74 * static_cast<std::size_t>(rows) - (dates ? 0 : kTitleDates);
}

// The clear and the title without the name (22 + 37), the box (87 + 114 + 80), the
// rule (82), the footer (25) and the empty line (2); then each row at its screen row
// from 5 on: 122 bytes, 123 from row 10, whose number has two digits.
inline std::size_t AnsiBulletinSize(std::size_t name_length, int rows, bool dates = true) {
  std::size_t short_rows = static_cast<std::size_t>(std::min(rows, 5));
  std::size_t long_rows = static_cast<std::size_t>(rows) - short_rows;
  return 449 + name_length + 122 * short_rows + 123 * long_rows - (dates ? 0 : kTitleDates);
}

}  // namespace brelvik::testing
