#pragma once
#include "text/board.h"
#include "text/line_reader.h"

namespace brelvik {

inline constexpr const char* kSiteSettingsFile = "brelvik1.cfg";

// The first four lines, exactly as read.
void ReadSiteSettings(LineReader& reader, SiteSettings& settings);

}  // namespace brelvik
