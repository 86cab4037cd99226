#pragma once
// Text files written line by line: every byte as given, CR LF after each line,
// nothing after the last one.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace brelvik {

// Where the bytes go: a host file, or memory for tests.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Takes all `size` bytes. On failure the sink is closed, holding what the disk took,
  // and Failure is thrown.
  virtual void Write(const char* data, std::size_t size) = 0;
  // Throws Failure when the host reports an error on closing.
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;
};

class LineWriter {
 public:
  // `description` names the file in messages: its role and its name.
  LineWriter(std::unique_ptr<ByteSink> sink, std::string description);
  LineWriter(const LineWriter&) = delete;
  LineWriter& operator=(const LineWriter&) = delete;
  ~LineWriter();

  void WriteText(std::string_view text);
  void WriteLine(std::string_view text);
  // Writes out the buffer and releases the file. After a failed write the file is
  // already closed, holding what the disk took, and Close does nothing.
  void Close();
  bool IsOpen() const { return sink_->IsOpen(); }

 private:
  void StartLine();
  void Flush();

  std::unique_ptr<ByteSink> sink_;
  std::string description_;
  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
  bool at_line_start_ = true;
};

}  // namespace brelvik
