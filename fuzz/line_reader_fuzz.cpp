// The line reader on arbitrary bytes, read in pieces of a size the input picks, by
// single lines and by runs of plain lines: both ways give the same lines, and every
// line keeps the line-end rules.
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

Outcome Read(const std::string& bytes, std::size_t chunk, bool runs) {
  brelvik::LineReader reader(brelvik::MemorySource(bytes, chunk), "fuzz");
  Outcome out;
  try {
    while (true) {
      if (runs) {
        std::string_view run = reader.ReadPlainLines();
        if (!run.empty()) {
          if (run.size() < 2 || run.substr(run.size() - 2) != "\r\n") std::abort();
          std::size_t at = 0;
          while (at < run.size()) {
            std::size_t cr = run.find('\r', at);
            if (cr == std::string_view::npos || run[cr + 1] != '\n') std::abort();
            out.lines.emplace_back(run.substr(at, cr - at));
            at = cr + 2;
          }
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
  Outcome single = Read(bytes, chunk, false);
  Outcome mixed = Read(bytes, chunk * 7, true);
  if (single.failed != mixed.failed || single.lines != mixed.lines) std::abort();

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
