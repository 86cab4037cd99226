// The line reader on arbitrary bytes, read in pieces of a size the input picks, by
// single lines and by runs of lines with every kernel set this processor runs: every
// way gives the same lines, and every line keeps the line-end rules.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "text/failure.h"
#include "text/line_reader.h"
#include "text/text.h"

namespace {

struct Outcome {
  std::vector<std::string> lines;
  bool failed = false;
};

Outcome Read(const std::string& bytes, std::size_t chunk, const brelvik::ByteKernels& kernels,
             bool runs) {
  brelvik::LineReader reader(brelvik::MemorySource(bytes, chunk), "fuzz", kernels);
  reader.WatchFor('#');
  reader.WatchForCandidate('b');
  Outcome out;
  try {
    while (true) {
      if (runs) {
        brelvik::LineRun run = reader.ReadLineRun();
        if (!run.empty()) {
          if (run.first_line != out.lines.size() + 1) std::abort();
          // Each line to its CR (and the LF after it), less the NULs just before the CR.
          for (std::size_t at = 0; at < run.bytes.size();) {
            const std::size_t end = run.LineEndFrom(at);
            if (end >= run.bytes.size() || run.bytes[end] != '\r') std::abort();
            if (run.LineOf(at) != out.lines.size() + 1 - run.first_line) std::abort();
            std::string line(run.bytes.substr(at, end - at));
            while (!line.empty() && line.back() == '\0') line.pop_back();
            out.lines.push_back(line);
            at = end + 1;
            if (at < run.bytes.size() && run.bytes[at] == '\n') ++at;
          }
          // The marks are exactly the run's '#' and 'b' bytes.
          std::size_t marks = 0;
          run.ForEachMark([&](std::size_t at) {
            if (run.bytes[at] != '#') std::abort();
            ++marks;
          });
          std::size_t candidates = 0;
          run.FindCandidate([&](std::size_t at) {
            if (run.bytes[at] != 'b') std::abort();
            ++candidates;
            return false;
          });
          std::size_t hashes = 0;
          std::size_t bs = 0;
          for (char c : run.bytes) {
            hashes += c == '#' ? 1 : 0;
            bs += c == 'b' ? 1 : 0;
          }
          if (marks != hashes || candidates != bs) std::abort();
          continue;
        }
      }
      if (reader.AtEnd()) break;
      out.lines.emplace_back(reader.ReadLine());
    }
  } catch (const brelvik::Failure&) {
    out.failed = true;
  }
  if (!out.failed && reader.LineNumber() != out.lines.size()) std::abort();
  return out;
}

std::string WithoutLineBytes(std::string_view text) {
  std::string kept;
  for (char c : text) {
    if (c != '\r' && c != '\n' && c != '\0') kept += c;
  }
  return kept;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t chunk = 1 + data[0] % 97;
  std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  // Long lines matter too: repeat the input to get past the line limit now and then.
  if (data[0] == 0xFF) {
    std::string repeated;
    while (repeated.size() < brelvik::kLineLimit + 10) repeated += bytes.empty() ? "x" : bytes;
    bytes = repeated;
  }
  Outcome single = Read(bytes, chunk, brelvik::BestKernels(), false);
  for (const brelvik::ByteKernels* kernels : brelvik::RunnableKernels()) {
    Outcome mixed = Read(bytes, chunk * 7, *kernels, true);
    if (single.failed != mixed.failed || single.lines != mixed.lines) std::abort();
  }

  std::string joined;
  for (const std::string& line : single.lines) {
    if (line.size() > brelvik::kLineLimit) std::abort();
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (line[i] == '\0' || line[i] == '\x1a') std::abort();
      if (line[i] == '\r' && (i == 0 || line[i - 1] != '\n')) std::abort();
    }
    joined += line;
  }
  if (!single.failed) {
    // Nothing after a Ctrl-Z; apart from line ends and NULs, every byte before it.
    std::string_view before = bytes;
    before = before.substr(0, before.find('\x1a'));
    if (WithoutLineBytes(joined) != WithoutLineBytes(before)) std::abort();
  }
  return 0;
}
