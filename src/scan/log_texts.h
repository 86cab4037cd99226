#pragma once
// The texts the scan reads a log's lines for, spelled once for every form of it: the
// door text "DOOR #: k executed" (k from 1 to 80) and the "bps on" of a connection line.
#include <cstddef>
#include <string_view>

namespace brelvik {

inline constexpr std::string_view kDoorLead = "DOOR #: ";
inline constexpr std::size_t kDoorHash = 5;  // where the '#' stands in kDoorLead
inline constexpr std::string_view kDoorTail = " executed";
// The shortest door text: a one-digit number.
inline constexpr std::size_t kShortestDoorText = kDoorLead.size() + 1 + kDoorTail.size();
static_assert(kDoorLead[kDoorHash] == '#');

inline constexpr std::string_view kBpsOn = "bps on";

}  // namespace brelvik
