#pragma once
#include "board/board.h"
#include "text/line_writer.h"

namespace brelvik {

// Every line of the bulletin, into a writer the run has opened; the usage cells are
// filled by then.
void WriteAnsiBulletin(LineWriter& out, const SiteSettings& settings, const DoorTable& doors,
                       const DateRange& dates);

}  // namespace brelvik
