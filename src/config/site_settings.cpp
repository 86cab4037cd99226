#include "config/site_settings.h"

#include <string>

#include "text/failure.h"

namespace brelvik {

void ReadSiteSettings(LineReader& reader, SiteSettings& settings) {
  reader.RefuseByteOrderMark();
  std::string* values[] = {&settings.system_name, &settings.second_line,
                           &settings.plain_bulletin_path, &settings.ansi_bulletin_path};
  for (std::string* value : values) {
    // Reading a missing line fails anyway; this says why in the sysop's terms.
    if (reader.AtEnd()) {
      throw Failure(reader.Description() + " is too short: it needs 4 lines and has " +
                    std::to_string(reader.LineNumber()));
    }
    *value = reader.ReadLine();
    // Saved with Unix line ends: the whole file reads as one line. Converted twice: every
    // line is followed by an empty one.
    if (value->find('\n') != std::string::npos) reader.FailLineFeed(reader.LineNumber());
    if (reader.LineEndsInCrCrLf()) reader.FailCrCrLf(reader.LineNumber());
  }
}

}  // namespace brelvik
