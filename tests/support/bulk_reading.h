#pragma once
// A reader of a LineReader as the log scan reads it, in bulk (Unread, Skip, ReadMore),
// now and then a line at a time and now and then asking for more with much still unread:
// every path by which bytes reach the buffer, and what it gave, in order.
#include <cstddef>
#include <random>
#include <string>
#include <string_view>

#include "text/line_reader.h"

namespace brelvik::testing {

// The bytes `reader` gives of a file whose lines all end in CR LF, read in the way the
// seed picks.
inline std::string ReadInBulk(LineReader& reader, unsigned seed) {
  std::mt19937 random(seed);
  std::string got;
  while (true) {
    const std::string_view unread = reader.Unread();
    const unsigned pick = random() % 8;
    if (pick == 0 && !reader.AtEnd()) {
      got += reader.ReadLine();
      got += "\r\n";
      continue;
    }
    // Whole lines taken: all of them, or (pick 1) only the first few.
    std::size_t taken = 0;
    std::size_t lines = 0;
    for (std::size_t at = unread.find("\r\n"); at != std::string_view::npos;
         at = unread.find("\r\n", at + 2)) {
      if (at + 2 > unread.size()) break;
      taken = at + 2;
      ++lines;
      if (pick == 1 && lines == 3) break;
    }
    got.append(unread.substr(0, taken));
    reader.Skip(taken, lines);
    if (!reader.ReadMore() && reader.Unread().empty() && reader.AtEnd()) break;
  }
  return got;
}

// Lines of CR LF, most short, some up to the line limit, `size` bytes or a little more.
inline std::string CrLfLines(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes;
  while (bytes.size() < size) {
    const std::size_t length = random() % 16 == 0 ? random() % (kLineLimit + 1) : random() % 120;
    for (std::size_t i = 0; i < length; ++i) bytes += static_cast<char>('a' + (bytes.size() % 26));
    bytes += "\r\n";
  }
  return bytes;
}

}  // namespace brelvik::testing
