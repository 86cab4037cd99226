#pragma once
#include <string>

#include "board/board.h"
#include "text/line_reader.h"

namespace brelvik {

inline constexpr const char* kSiteSettingsFile = "brelvik1.cfg";

// The first four lines, exactly as read. A line that holds a line feed (a file saved
// with Unix line ends) or ends in CR CR LF (converted twice) fails with LineEndFailure; a
// file that begins with a byte-order mark, with EncodingFailure.
void ReadSiteSettings(LineReader& reader, SiteSettings& settings);

}  // namespace brelvik
