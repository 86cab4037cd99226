#pragma once
// A console without virtual-terminal processing (older Windows) is driven through its
// API instead. This turns the few sequences the progress console sends (SGR, ED 2, CUP)
// into the steps that API takes; it asks nothing of the host, so it is tested anywhere.
#include <cstdint>
#include <string_view>
#include <vector>

namespace brelvik {

// Console attribute bits: blue 1, green 2, red 4, intensity 8; the background above.
inline constexpr std::uint16_t kConsoleLightGrey = 0x07;

struct ConsoleStep {
  enum class Kind { kText, kAttributes, kEraseDisplay, kCursor };
  Kind kind;
  std::string_view text;        // kText: bytes to write as they are
  std::uint16_t attributes = 0;  // kAttributes, kEraseDisplay: the colours to use
  int row = 1;                   // kCursor: 1-based, within the visible window
  int column = 1;
};

// `attributes` are the console's colours before the bytes.
std::vector<ConsoleStep> InterpretConsoleBytes(std::string_view bytes, std::uint16_t attributes);

}  // namespace brelvik
