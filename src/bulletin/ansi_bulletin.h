#pragma once
#include "config/door_table.h"
#include "config/site_settings.h"
#include "run/console.h"
#include "run/open_file.h"
#include "scan/activity_log_scanner.h"

namespace brelvik {

void WriteAnsiBulletin(OpenFile& file, ProgressConsole& console, const SiteSettings& settings,
                       const DoorTable& doors, const DateRange& dates);

}  // namespace brelvik
