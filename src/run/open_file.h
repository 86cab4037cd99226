#pragma once
// The run's one open file. Phases open and close through it, so that the run sequence
// can close whatever is open when a failure or Ctrl-C stops the run.
#include <optional>
#include <string_view>

#include "run/line_reader.h"
#include "run/line_writer.h"

namespace brelvik {

class OpenFile {
 public:
  LineReader& OpenReader(std::string_view name, std::string_view role);
  LineWriter& CreateWriter(std::string_view name, std::string_view role);
  LineReader& Reader() { return *reader_; }
  LineWriter& Writer() { return *writer_; }
  bool IsOpen() const { return reader_.has_value() || writer_.has_value(); }
  // Writes out a writer's buffer first; throws Failure when that fails.
  void Close();

 private:
  std::optional<LineReader> reader_;
  std::optional<LineWriter> writer_;
};

}  // namespace brelvik
