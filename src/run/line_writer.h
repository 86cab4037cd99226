#pragma once
// Text files written line by line: every byte as given, CR LF after each line,
// nothing after the last one.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "run/host.h"

namespace brelvik {

class LineWriter {
 public:
  // Creates the file, or empties an existing one, under the file-name rules.
  LineWriter(std::string_view name, std::string_view role);
  LineWriter(const LineWriter&) = delete;
  LineWriter& operator=(const LineWriter&) = delete;
  ~LineWriter();

  void WriteText(std::string_view text);
  void WriteLine(std::string_view text);
  // Writes out the buffer and releases the file. After a failed write the file is
  // already closed, holding what the disk took, and Close does nothing.
  void Close();
  bool IsOpen() const { return file_.IsOpen(); }

 private:
  void StartLine();
  void Flush();

  std::string description_;
  HostOutputFile file_;
  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
  bool at_line_start_ = true;
};

}  // namespace brelvik
