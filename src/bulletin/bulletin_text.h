#pragma once
// Texts both bulletins share.
#include <string>
#include <string_view>

#include "board/board.h"
#include "text/line_writer.h"

namespace brelvik {

inline constexpr std::string_view kDoorUsage = " - Door Usage ";
inline constexpr std::string_view kTo = " to ";
inline constexpr std::string_view kProductName = "Brelvik (V 1.00)";

// Code page 437 box drawing.
inline constexpr char kTopLeft = '\xDA';
inline constexpr char kHorizontal = '\xC4';
inline constexpr char kTopJunction = '\xC2';
inline constexpr char kTopRight = '\xBF';
inline constexpr char kVertical = '\xB3';
inline constexpr char kBottomLeft = '\xC0';
inline constexpr char kBottomJunction = '\xC1';
inline constexpr char kBottomRight = '\xD9';

// A box line of 73 bytes: two 35-wide cells between their corners and junction.
inline std::string BoxLine(char left, char junction, char right) {
  std::string line(1, left);
  line.append(35, kHorizontal).append(1, junction).append(35, kHorizontal).append(1, right);
  return line;
}

// The title line after its lead: "<name> - Door Usage <first> to <last>" and CR LF.
inline void WriteTitle(LineWriter& out, std::string_view lead, std::string_view system_name,
                       const DateRange& dates) {
  out.WriteText(lead);
  out.WriteText(system_name);
  out.WriteText(kDoorUsage);
  out.WriteText(dates.first);
  out.WriteText(kTo);
  out.WriteLine(dates.last);
}

}  // namespace brelvik
