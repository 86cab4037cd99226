#pragma once
#include "board/board.h"

namespace brelvik {

// Each named door's count as text in its 4-byte cell (cut, or padded with blanks).
// A door without a name gets four blanks: NUL bytes would corrupt the bulletins.
void FillUsageCells(DoorTable& doors);

}  // namespace brelvik
