#include "config/site_settings.h"

#include <string>

#include "text/failure.h"

namespace brelvik {

std::string LineFeedWarning(const LineReader& reader, std::size_t line) {
  return reader.Description() + ": line " + std::to_string(line) +
         " holds a line feed; lines must end in CR LF, not LF alone";
}

std::string ReadSiteSettings(LineReader& reader, SiteSettings& settings) {
  std::string* values[] = {&settings.system_name, &settings.second_line,
                           &settings.plain_bulletin_path, &settings.ansi_bulletin_path};
  std::size_t first_line_feed = 0;
  for (std::string* value : values) {
    // Reading a missing line fails anyway; this says why in the sysop's terms. A file
    // saved with LF line ends reads as one long line, which is the usual cause.
    if (reader.AtEnd()) {
      std::string message = reader.Description() + " is too short: it needs 4 lines and has " +
                            std::to_string(reader.LineNumber());
      if (first_line_feed != 0) message += "; its lines end in LF alone and must end in CR LF";
      throw Failure(message);
    }
    *value = reader.ReadLine();
    if (first_line_feed == 0 && value->find('\n') != std::string::npos) {
      first_line_feed = reader.LineNumber();
    }
  }
  return first_line_feed != 0 ? LineFeedWarning(reader, first_line_feed) : std::string();
}

}  // namespace brelvik
