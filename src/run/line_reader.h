#pragma once
// Text files read line by line under the board's own line-end rules: a CR (or CR LF)
// ends a line, a lone LF does not, NUL bytes vanish and Ctrl-Z ends the file.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace brelvik {

// Where the bytes come from: a host file, or memory for tests and benchmarks.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Up to `size` bytes into `into`; 0 at the end. Throws Failure or Interrupted.
  virtual std::size_t Read(char* into, std::size_t size) = 0;
};

// Bytes from memory, handed out at most `chunk` at a time (tests and benchmarks).
std::unique_ptr<ByteSource> MemorySource(std::string bytes, std::size_t chunk = SIZE_MAX);

class LineReader {
 public:
  // Opens an existing file under the file-name rules. `role` names it in messages.
  LineReader(std::string_view name, std::string_view role);
  LineReader(std::unique_ptr<ByteSource> source, std::string_view role);
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;
  ~LineReader();

  bool AtEnd();
  // The next line; valid until the next call. Throws Failure on a read past the end
  // or a line longer than the line limit.
  std::string_view ReadLine();
  void Close();

  // Lines returned so far.
  std::size_t LineNumber() const { return line_number_; }

 private:
  bool EnsureByte();
  bool Refill(char*& line_start, char*& line_end);
  [[noreturn]] void FailTooLong() const;

  std::unique_ptr<ByteSource> source_;
  std::string role_;
  std::unique_ptr<char[]> buffer_;
  char* pos_ = nullptr;
  char* end_ = nullptr;
  bool ended_ = false;
  bool pending_cr_ = false;  // a line ended in CR; an LF right after it belongs to it
  std::size_t line_number_ = 0;
};

}  // namespace brelvik
