#include "scan/line_runs.h"

#include "text/interrupt.h"

namespace brelvik {

namespace {

// A word of the map per 64 bytes of the reader's buffer, and one to spare: the scan
// looks one ahead.
constexpr std::size_t kMapWords = LineReader::kBufferSize / 64 + 2;
static_assert(LineReader::kUnreadFront >= 16 && LineReader::kUnreadSlack >= 72);

}  // namespace

LineRuns::LineRuns(LineReader& reader, const ByteKernels& kernels)
    : reader_(reader),
      kernels_(kernels),
      ends_(new std::uint64_t[kMapWords]()),
      dirty_(new std::uint64_t[kMapWords]()),
      mark_bytes_(new std::uint64_t[kMapWords]()),
      marks_(new MapWord[kMapWords]),
      pairs_(new MapWord[kMapWords]) {}

LineRun LineRuns::Next() {
  // At the end, or before a Ctrl-Z, ReadLine and AtEnd say what follows.
  if (InterruptRequested() || reader_.AtEnd()) return {};
  for (int attempt = 0; attempt < 2; ++attempt) {
    const std::string_view unread = reader_.Unread();
    LineMap map{ends_.get(), dirty_.get(), mark_bytes_.get(), marks_.get(), pairs_.get()};
    kernels_.map_lines(unread.data(), unread.size(), probes_, kLineLimit, map);
    if (map.lines > 0) {
      const LineRun run{unread.substr(0, map.size),
                        map.ends,
                        map.dirty,
                        map.dirty_words,
                        map.mark_bytes,
                        map.marks,
                        map.mark_words,
                        map.pairs,
                        map.pair_words,
                        reader_.LineNumber() + 1,
                        map.lines};
      reader_.Skip(map.size, map.lines);
      return run;
    }
    if (map.stopped) return {};
    // Not one whole line left in the buffer: move the rest to its start and read on.
    if (!reader_.ReadMore()) return {};
  }
  return {};
}

}  // namespace brelvik
