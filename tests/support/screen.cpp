/*
 * Turns the bytes a program sends into a picture that tests can query. Feed hands UTF-8 to the
 * libvterm emulator, which keeps cells, colours and cursor between calls; At copies one cell out
 * of it, and Text and Row are built on At. Code page 437 output has to pass through Cp437ToUtf8
 * first, since the constructor switches the emulator to UTF-8.
 */
#include "support/screen.h"

#include <iconv.h>
#include <vterm.h>

#include <stdexcept>

namespace brelvik::testing {

std::string Cp437ToUtf8(std::string_view bytes) {
  iconv_t cd = ::iconv_open("UTF-8", "IBM437");
  if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("no IBM437 in iconv");
  std::string in(bytes);
  // Four bytes of room for each input byte, so iconv cannot run out of space and one call is
  // enough: 0xB3 becomes the three bytes E2 94 82.
  std::string out(in.size() * 4 + 16, '\0');
  char* src = in.data();
  std::size_t src_left = in.size();
  char* dst = out.data();
  std::size_t dst_left = out.size();
  if (::iconv(cd, &src, &src_left, &dst, &dst_left) == static_cast<std::size_t>(-1)) {
    ::iconv_close(cd);
    throw std::runtime_error("iconv failed");
  }
  ::iconv_close(cd);
  out.resize(out.size() - dst_left);
  return out;
}

namespace {
void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

int ColourIndex(const VTermColor& colour, bool foreground) {
  // Tested first because a default colour also carries an ordinary colour value and would
  // otherwise be taken for it. A direct RGB colour gives -2, apart from both the default and the
  // indexes.
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour)) {
    return -1;
  }
  if (VTERM_COLOR_IS_INDEXED(&colour)) return colour.indexed.idx;
  return -2;
}
}  // namespace

Screen::Screen(int rows, int columns) : vt_(vterm_new(rows, columns)), columns_(columns) {
  vterm_set_utf8(vt_, 1);
  VTermState* state = vterm_obtain_state(vt_);
  // Bold text in colours 0 to 7 then reports 8 to 15: after SGR 1;31 the foreground is 9, with
  // bold still set.
  vterm_state_set_bold_highbright(state, 1);
  VTermScreen* screen = vterm_obtain_screen(vt_);
  vterm_screen_reset(screen, 1);
}

Screen::~Screen() { vterm_free(vt_); }

void Screen::Feed(std::string_view utf8) { vterm_input_write(vt_, utf8.data(), utf8.size()); }

Cell Screen::At(int row, int column) const {
  VTermScreenCell raw{};
  VTermPos pos{row - 1, column - 1};
  vterm_screen_get_cell(vterm_obtain_screen(vt_), pos, &raw);
  Cell cell;
  if (raw.chars[0] == 0) {
    cell.text = " ";
  } else {
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && raw.chars[i] != 0; ++i) {
      AppendUtf8(cell.text, raw.chars[i]);
    }
  }
  cell.fg = ColourIndex(raw.fg, true);
  cell.bg = ColourIndex(raw.bg, false);
  cell.bold = raw.attrs.bold != 0;
  return cell;
}

std::string Screen::Text(int row, int first_column, int last_column) const {
  std::string text;
  for (int column = first_column; column <= last_column; ++column) text += At(row, column).text;
  return text;
}

std::string Screen::Row(int row) const {
  std::string text = Text(row, 1, columns_);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

int Screen::CursorRow() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.row + 1;
}

int Screen::CursorColumn() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.col + 1;
}

int PcToAnsiIndex(int pc_colour) {
  static constexpr int kPcToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  // The two orders swap the red and blue bits and agree on brightness: 9 gives 4 + 8 = 12.
  return kPcToAnsi[pc_colour & 7] + (pc_colour >= 8 ? 8 : 0);
}

}  // namespace brelvik::testing
