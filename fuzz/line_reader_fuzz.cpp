// The line reader on arbitrary bytes, read in pieces of a size the input picks, by
// single lines and by runs of lines with each kernel tested here: every way
// gives the same lines, every line keeps the line-end rules, and the reader tells of a
// last line that holds a line feed as the rules do.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "scan/line_runs.h"
#include "scan/reference_scan.h"
#include "scan/tested_kernels.h"
#include "text/failure.h"
#include "text/line_reader.h"
#include "text/text.h"
#include "support/memory_source.h"

namespace {

struct Outcome {
  std::vector<std::string> lines;
  bool failed = false;
  bool unended_line_feed = false;  // the reader's word on the last line, at the end
};

// The lines of a run: from each line's start to the CR that ends it, NULs dropped.
void SplitRun(const brelvik::LineRun& run, std::vector<std::string>& lines) {
  const std::string_view bytes = run.bytes;
  std::size_t start = 0;
  std::size_t count = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (((run.ends[i / 64] >> (i % 64)) & 1) == 0) continue;
    if (bytes[i] != '\r') std::abort();
    std::string line;
    for (std::size_t j = start; j < i; ++j) {
      if (bytes[j] != '\0') line += bytes[j];
    }
    lines.push_back(line);
    ++count;
    start = i + 1 + (i + 1 < bytes.size() && bytes[i + 1] == '\n' ? 1 : 0);
  }
  if (start != bytes.size() || count != run.lines) std::abort();
}

// `crcrlf`: the settings files' look behind each line end, which must change no line.
Outcome Read(const std::string& bytes, std::size_t chunk, const brelvik::ByteKernels* runs,
             bool crcrlf = false) {
  brelvik::LineReader reader(brelvik::MemorySource(bytes, chunk), "fuzz");
  brelvik::LineRuns bulk(reader, runs != nullptr ? *runs : brelvik::BestKernels());
  Outcome out;
  try {
    while (true) {
      if (runs != nullptr) {
        const brelvik::LineRun run = bulk.Next();
        if (run.lines > 0) {
          if (run.first_line != out.lines.size() + 1) std::abort();
          SplitRun(run, out.lines);
          continue;
        }
      }
      if (reader.AtEnd()) break;
      out.lines.emplace_back(reader.ReadLine());
      if (crcrlf) static_cast<void>(reader.LineEndsInCrCrLf());
    }
    out.unended_line_feed = reader.UnendedLineFeed();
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

// Which kernels the run holds to the rules, in its log.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::fprintf(stderr, "kernels tested: %s\n", brelvik::testing::TestedKernelNames().c_str());
  return 0;
}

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
  Outcome single = Read(bytes, chunk, nullptr);
  for (const brelvik::ByteKernels* kernels : brelvik::testing::TestedKernels()) {
    Outcome mixed = Read(bytes, chunk * 7, kernels);
    if (single.failed != mixed.failed || single.lines != mixed.lines) std::abort();
    if (!single.failed && mixed.unended_line_feed != single.unended_line_feed) std::abort();
  }
  Outcome looked = Read(bytes, chunk, nullptr, true);
  if (looked.failed != single.failed || looked.lines != single.lines) std::abort();
  // The last line holds an LF exactly when the rules, a byte at a time, say so.
  if (!single.failed &&
      single.unended_line_feed != brelvik::testing::ReferenceLineEndsOf(bytes).last_line_lf) {
    std::abort();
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
