#pragma once
// An emulated terminal (libvterm) that tests feed bytes to and read cells from, so
// that they assert what a caller sees rather than which bytes were sent.
#include <string>
#include <string_view>

struct VTerm;

namespace brelvik::testing {

// Code page 437 bytes as UTF-8, the way a modern terminal needs them.
std::string Cp437ToUtf8(std::string_view bytes);

struct Cell {
  std::string text;  // UTF-8 of the character, " " for an untouched cell
  int fg = -1;       // ANSI colour index 0-15, -1 for the terminal's default
  int bg = -1;
  bool bold = false;
};

class Screen {
 public:
  Screen(int rows, int columns);
  ~Screen();
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  void Feed(std::string_view utf8);
  // 1-based row and column, as the board counts them.
  Cell At(int row, int column) const;
  std::string Text(int row, int first_column, int last_column) const;
  std::string Row(int row) const;  // trailing blanks trimmed
  int CursorRow() const;
  int CursorColumn() const;

 private:
  VTerm* vt_;
  int columns_;
};

// A PC palette index as the ANSI colour index a terminal reports for it.
int PcToAnsiIndex(int pc_colour);

}  // namespace brelvik::testing
