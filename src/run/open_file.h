#pragma once
// The run's one open file, and the one place where a name becomes an open file: the
// board's file-name rules, then the host's lookup, then the host's open. Because every
// file is opened here, the run sequence can close whatever is open when a failure or
// Ctrl-C stops the run.
#include <optional>
#include <string_view>

#include "text/line_reader.h"
#include "text/line_writer.h"

namespace brelvik {

class OpenFile {
 public:
  // `role` names the file in messages ("activity log"), with the name as it is looked up
  // (its 8.3 form) and, when given, `where` after it ("in /srv/bbs").
  LineReader& OpenReader(std::string_view name, std::string_view role, std::string_view where = {});
  LineWriter& CreateWriter(std::string_view name, std::string_view role);
  bool IsOpen() const { return reader_.has_value() || writer_.has_value(); }
  // Writes out a writer's buffer first; throws Failure when that fails.
  void Close();

 private:
  std::optional<LineReader> reader_;
  std::optional<LineWriter> writer_;
};

}  // namespace brelvik
