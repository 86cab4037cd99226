#pragma once
// Text files written line by line: every byte as given, CR LF after each line,
// nothing after the last one.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace brelvik {

// Where the bytes go: a host file, or memory for tests. A host file that replaces an
// old one is written aside and put in place only by Close, so the old one stays whole
// until then and after every failure.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Takes all `size` bytes. On failure the sink is closed and Failure is thrown: a file
  // written in place holds what the disk took; one written aside is thrown away.
  virtual void Write(const char* data, std::size_t size) = 0;
  // The file is complete: releases it, and puts a file written aside in place. Throws
  // Failure when the host reports an error.
  virtual void Close() = 0;
  // The run stopped before the file was complete; `unwritten` was handed over but not
  // written out. A file written aside is thrown away. This default is for one written in
  // place (a device, a FIFO), which keeps nothing old to protect: it still gets the
  // lines handed over before the stop. Throws Failure only when that write fails.
  virtual void Abandon(std::string_view unwritten) {
    if (!unwritten.empty()) Write(unwritten.data(), unwritten.size());
    Close();
  }
  virtual bool IsOpen() const = 0;
};

class LineWriter {
 public:
  // The sink names its file in its own messages.
  explicit LineWriter(std::unique_ptr<ByteSink> sink);
  LineWriter(const LineWriter&) = delete;
  LineWriter& operator=(const LineWriter&) = delete;
  ~LineWriter();

  void WriteText(std::string_view text);
  void WriteLine(std::string_view text);
  // Writes out the buffer and releases the file, putting a replacement in place. After a
  // failed write the file is already closed and Close does nothing.
  void Close();
  // The run stopped: the unfinished file is given up (ByteSink::Abandon).
  void Abandon();
  bool IsOpen() const { return sink_->IsOpen(); }

 private:
  void StartLine();
  void Flush();

  std::unique_ptr<ByteSink> sink_;
  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
  bool at_line_start_ = true;
};

}  // namespace brelvik
