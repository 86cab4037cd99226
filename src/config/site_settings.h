#pragma once
#include <string>

#include "run/open_file.h"

namespace brelvik {

inline constexpr const char* kSiteSettingsFile = "brelvik1.cfg";

// The first four lines of the site settings file, exactly as read.
struct SiteSettings {
  std::string system_name;
  std::string second_line;  // read, never used
  std::string plain_bulletin_path;
  std::string ansi_bulletin_path;
};

void ReadSiteSettings(OpenFile& file, SiteSettings& settings);

}  // namespace brelvik
