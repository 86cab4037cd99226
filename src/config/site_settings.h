#pragma once
#include <string>

#include "text/board.h"
#include "text/line_reader.h"

namespace brelvik {

inline constexpr const char* kSiteSettingsFile = "brelvik1.cfg";

// The first four lines, exactly as read. Gives back a warning for the sysop (a line that
// holds a line feed, as from a file saved with Unix line ends), or the empty text.
std::string ReadSiteSettings(LineReader& reader, SiteSettings& settings);

// The warning for line `line` of `reader`'s file, which holds a line feed.
std::string LineFeedWarning(const LineReader& reader, std::size_t line);

}  // namespace brelvik
