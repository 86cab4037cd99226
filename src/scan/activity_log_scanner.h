#pragma once
#include <array>
#include <bit>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "text/board.h"
#include "text/line_reader.h"

namespace brelvik {

// A line that holds "bps on" and ends in two decimal digits (any year).
inline bool IsConnectionLine(std::string_view line) {
  std::size_t n = line.size();
  if (n < 8) return false;  // "bps on" and two digits
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (!digit(line[n - 1]) || !digit(line[n - 2])) return false;
  return line.find("bps on") != std::string_view::npos;
}

// Eight bytes of text as one word, in the byte order of memory on any host.
constexpr std::uint64_t TextWord(const char (&text)[9]) {
  return std::bit_cast<std::uint64_t>(
      std::array<char, 8>{text[0], text[1], text[2], text[3], text[4], text[5], text[6], text[7]});
}
inline constexpr std::uint64_t kDoorLead = TextWord("DOOR #: ");
inline constexpr std::uint64_t kDoorTail = TextWord(" execute");  // and the 'd'

inline std::uint64_t Load8(const char* p) {
  std::uint64_t bytes;
  std::memcpy(&bytes, p, 8);
  return bytes;
}

// The door number k (1 to 80) of a door text "DOOR #: k executed" whose '#' stands at
// `hash` in the line, or 0 when there is none there. The scan calls it for every '#'
// of the log: one branch decides, on tests that mostly pass.
inline int DoorTextAt(std::string_view line, std::size_t hash) {
  constexpr std::size_t kHash = 5;  // where '#' stands in "DOOR #: "
  constexpr std::size_t kShortest = 13;  // from the '#': "#: ", a digit, " executed"
  const std::size_t size = line.size();
  assert(hash < size && line[hash] == '#');
  if (hash < kHash || size - hash < kShortest) return 0;
  const char* lead = line.data() + hash - kHash;
  const char* end = line.data() + size;
  // One or two digits, the first not a zero; picked without a branch on which.
  const unsigned first = static_cast<unsigned char>(lead[8]) - unsigned{'0'};
  const unsigned second = lead + 9 < end ? static_cast<unsigned char>(lead[9]) - unsigned{'0'} : 10;
  const bool two = second <= 9;
  const unsigned number = two ? first * 10 + second : first;
  const char* after = lead + 9 + (two ? 1 : 0);
  if (end - after < 9) return 0;
  const unsigned text = unsigned{Load8(lead) == kDoorLead} & unsigned{first - 1 <= 8} &
                        unsigned{number <= unsigned{kDoorCount}} &
                        unsigned{Load8(after) == kDoorTail} & unsigned{after[8] == 'd'};
  return text != 0 ? static_cast<int>(number) : 0;
}

// Calls found(k) for every door text in the line, once per occurrence, looking only at
// the '#' bytes from `first_hash` on. One pass finds them all: every door text holds
// one '#', and no door text holds another.
template <typename Found>
inline void ForEachDoorText(std::string_view line, std::size_t first_hash, Found&& found) {
  for (std::size_t hash = first_hash; hash < line.size(); ++hash) {
    if (line[hash] != '#') continue;
    if (int number = DoorTextAt(line, hash)) found(number);
  }
}

// Reads the log from its first byte to its end: the dates into `dates`, each door's
// executions onto its count.
void ActivityLogScanner(LineReader& log, DoorTable& doors, DateRange& dates);

}  // namespace brelvik
