#pragma once
#include <string>

#include "board/board.h"
#include "text/line_reader.h"

namespace brelvik {

inline constexpr const char* kDoorListFile = "brelvik2.cfg";

// Line k names door k, up to 80 lines; each name goes into its 25-character field. A
// name that holds a line feed (a file saved with Unix line ends) or ends in CR CR LF
// (converted twice) fails with LineEndFailure; a file that begins with a byte-order
// mark, with EncodingFailure.
void ReadDoorList(LineReader& reader, DoorTable& doors);

}  // namespace brelvik
