/*
 * Turns a string of console bytes into ordered steps in one pass: plain runs become text, escape
 * sequences become colour, erase or cursor steps. The attributes are carried along the loop, so a
 * colour or erase step holds the colours in force at that point. Text steps are views into the
 * caller's bytes, which must outlive them.
 */
#include "host/console_sequences.h"

#include <cstddef>

namespace brelvik {

namespace {

// ECMA-48 colour numbers 0-7 (red is bit 0) as console colour bits (red is bit 2).
std::uint16_t ConsoleColour(int ansi) {
  // Red and blue swap places while green stays: 1 gives 4, and 6 gives 2 | 1 = 3.
  return static_cast<std::uint16_t>(((ansi & 1) ? 4 : 0) | (ansi & 2) | ((ansi & 4) ? 1 : 0));
}

std::uint16_t ApplySgr(std::uint16_t attributes, int p) {
  auto fg = [&](std::uint16_t colour) {
    return static_cast<std::uint16_t>((attributes & 0xF0) | colour);
  };
  auto bg = [&](std::uint16_t colour) {
    // With attributes 0x07, parameter 41 gives colour 4 and so 0x47: the foreground is kept.
    return static_cast<std::uint16_t>((attributes & 0x0F) | (colour << 4));
  };
  if (p == 0) return kConsoleLightGrey;
  if (p >= 30 && p <= 37) return fg(ConsoleColour(p - 30));
  if (p >= 90 && p <= 97) return fg(static_cast<std::uint16_t>(ConsoleColour(p - 90) | 8));
  if (p >= 40 && p <= 47) return bg(ConsoleColour(p - 40));
  if (p >= 100 && p <= 107) return bg(static_cast<std::uint16_t>(ConsoleColour(p - 100) | 8));
  return attributes;
}

}  // namespace

std::vector<ConsoleStep> InterpretConsoleBytes(std::string_view bytes, std::uint16_t attributes) {
  std::vector<ConsoleStep> steps;
  auto text = [&](std::string_view run) {
    if (!run.empty()) steps.push_back({ConsoleStep::Kind::kText, run});
  };
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::size_t esc = bytes.find('\x1b', at);
    if (esc == std::string_view::npos) {
      text(bytes.substr(at));
      break;
    }
    text(bytes.substr(at, esc - at));
    if (esc + 1 >= bytes.size() || bytes[esc + 1] != '[') {  // not a control sequence
      text(bytes.substr(esc, 1));
      at = esc + 1;
      continue;
    }
    // Starting with one zero makes an empty list mean 0, a reset for 'm', and keeps params[0]
    // valid.
    std::vector<int> params{0};
    std::size_t final = esc + 2;
    for (; final < bytes.size(); ++final) {
      char c = bytes[final];
      if (c >= '0' && c <= '9') {
        // Digits past 99999 are dropped, so the int cannot overflow.
        if (params.back() < 10000) params.back() = params.back() * 10 + (c - '0');
      } else if (c == ';') {
        params.push_back(0);
      } else {
        break;
      }
    }
    if (final >= bytes.size()) break;  // cut short: nothing to carry out
    switch (bytes[final]) {
      case 'm':
        for (int p : params) attributes = ApplySgr(attributes, p);
        steps.push_back({ConsoleStep::Kind::kAttributes, {}, attributes});
        break;
      case 'J':
        steps.push_back({ConsoleStep::Kind::kEraseDisplay, {}, attributes});
        break;
      case 'H': {
        ConsoleStep cursor{ConsoleStep::Kind::kCursor, {}};
        cursor.row = params[0] > 0 ? params[0] : 1;
        cursor.column = params.size() > 1 && params[1] > 0 ? params[1] : 1;
        steps.push_back(cursor);
        break;
      }
      default:
        break;
    }
    // An unknown final byte is skipped with its sequence, leaving no step.
    at = final + 1;
  }
  return steps;
}

}  // namespace brelvik
