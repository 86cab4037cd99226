#pragma once
// The log read in bulk: whole runs of lines as they stand in the reader's buffer, with a
// map of where each ends and where the scan's bytes stand.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "scan/byte_search.h"
#include "text/line_reader.h"

namespace brelvik {

// Whole lines as they stand in the buffer, line ends and NULs included, with a bit for
// each byte (LineMap) for the CR that ends each line and where the watched bytes stand.
// No line of a run holds a Ctrl-Z. In a line that `dirty` does not name, a search of the
// raw bytes for a text without CR, LF or NUL finds exactly what a search of the line
// would; a dirty one holds NULs between ordinary bytes. The kMapReadsBefore bytes before
// a run (NULs or line ends) and the kMapReadsAfter after it may be read too.
struct LineRun {
  std::string_view bytes;
  const std::uint64_t* ends = nullptr;   // a word per 64 bytes, and one more that may be read
  const std::uint64_t* dirty = nullptr;  // the ends of dirty lines, the same way
  std::size_t dirty_words = 0;           // how many words of them may hold one
  const std::uint64_t* mark_bytes = nullptr;  // every byte of the mark: a word per 64 bytes
  const MapWord* marks = nullptr;        // the words that hold a mark
  std::size_t mark_words = 0;
  const MapWord* pairs = nullptr;  // the words that hold a pair
  std::size_t pair_words = 0;
  std::size_t first_line = 0;  // the number of its first line in the file, from 1
  std::size_t lines = 0;
  // While pairs are watched: LineMap's signs of line ends gone wrong, of the run and of
  // lines after it in the buffer (read later all the same).
  bool line_feeds = false;
  bool cr_cr_lf = false;
};

class LineRuns {
 public:
  // Reads through `reader`, which it takes lines from; `kernels` make the maps.
  explicit LineRuns(LineReader& reader, const ByteKernels& kernels = BestKernels());

  // As many whole lines from the read position as the buffer holds and the map takes;
  // valid until the next read. None when the next line must be read with ReadLine: it
  // holds what a run may not, it is the last before the end, or Ctrl-C has come.
  LineRun Next();
  // What runs note besides the line ends, from now on.
  void Watch(const Probes& probes) { probes_ = probes; }

 private:
  LineReader& reader_;
  const ByteKernels& kernels_;
  Probes probes_;
  LineMap map_;  // of the reader's buffer, whatever it holds
};

}  // namespace brelvik
