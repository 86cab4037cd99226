#pragma once
#include "config/door_table.h"
#include "config/site_settings.h"
#include "run/console.h"
#include "run/open_file.h"
#include "scan/activity_log_scanner.h"

namespace brelvik {

// Also fills the usage cells, which the ANSI bulletin then prints too.
void WritePlainBulletin(OpenFile& file, ProgressConsole& console, const SiteSettings& settings,
                        DoorTable& doors, const DateRange& dates);

}  // namespace brelvik
