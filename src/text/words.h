#pragma once
// Eight bytes at a time in a 64-bit word, for the searches that have no vector
// instructions: the word of eight bytes in their order, and the constants of the
// byte-wise tests on it.
#include <bit>
#include <cstdint>
#include <cstring>

namespace brelvik {

inline constexpr std::uint64_t kOnes = 0x0101010101010101u;   // a 1 in each byte
inline constexpr std::uint64_t kHighs = 0x8080808080808080u;  // each byte's high bit

// Byte i of the word is p[i] whatever the host's byte order.
inline std::uint64_t LoadWord(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  if constexpr (std::endian::native == std::endian::big) {
    word = ((word & 0x00000000FFFFFFFFu) << 32) | ((word >> 32) & 0x00000000FFFFFFFFu);
    word = ((word & 0x0000FFFF0000FFFFu) << 16) | ((word >> 16) & 0x0000FFFF0000FFFFu);
    word = ((word & 0x00FF00FF00FF00FFu) << 8) | ((word >> 8) & 0x00FF00FF00FF00FFu);
  }
  return word;
}

}  // namespace brelvik
