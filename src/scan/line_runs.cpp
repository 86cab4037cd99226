#include "scan/line_runs.h"

#include "text/interrupt.h"

namespace brelvik {

static_assert(LineReader::kUnreadFront >= kMapReadsBefore &&
              LineReader::kUnreadSlack >= kMapReadsAfter);

LineRuns::LineRuns(LineReader& reader, const ByteKernels& kernels)
    : reader_(reader), kernels_(kernels), map_(LineReader::kBufferSize) {}

LineRun LineRuns::Next() {
  // At the end, or before a Ctrl-Z, ReadLine and AtEnd say what follows.
  if (InterruptRequested() || reader_.AtEnd()) return {};
  for (int attempt = 0; attempt < 2; ++attempt) {
    const std::string_view unread = reader_.Unread();
    kernels_.map_lines(unread.data(), unread.size(), probes_, kLineLimit, map_);
    if (map_.lines > 0) {
      const LineRun run{unread.substr(0, map_.size),
                        map_.ends,
                        map_.dirty,
                        map_.dirty_words,
                        map_.mark_bytes,
                        map_.marks,
                        map_.mark_words,
                        map_.pairs,
                        map_.pair_words,
                        reader_.LineNumber() + 1,
                        map_.lines,
                        map_.line_feeds,
                        map_.cr_cr_lf};
      reader_.Skip(map_.size, map_.lines);
      return run;
    }
    if (map_.stopped) return {};
    // Not one whole line left in the buffer: move the rest to its start and read on.
    if (!reader_.ReadMore()) return {};
  }
  return {};
}

}  // namespace brelvik
