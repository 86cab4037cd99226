#pragma once
// What the program needs of its host, with one side for POSIX (host_posix.cpp) and one
// for Windows (host_windows.cpp). Everything above this is shared.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "run/line_reader.h"

namespace brelvik {

// The command tail: the command line after the program's name.
std::string HostCommandTail(int argc, const char* const* argv);

// Once at the start of a run: Ctrl-C (and Ctrl-Break) handling, and whatever else the
// host needs so that a failing write fails rather than ends the process.
void PrepareHost();

// An existing file opened for reading; throws Failure naming `description`.
std::unique_ptr<ByteSource> OpenHostInput(const std::string& path, const std::string& description);

// A file created, or emptied, for writing.
class HostOutputFile {
 public:
  // Throws Failure naming `description`.
  HostOutputFile(const std::string& path, const std::string& description);
  HostOutputFile(const HostOutputFile&) = delete;
  HostOutputFile& operator=(const HostOutputFile&) = delete;
  ~HostOutputFile();

  // Writes all `size` bytes. On failure closes the file, holding what the disk took,
  // and throws Failure.
  void WriteAll(const char* data, std::size_t size);
  // Throws Failure when the host reports an error on closing.
  void Close();
  bool IsOpen() const { return handle_ != kClosed; }

 private:
  static constexpr std::intptr_t kClosed = -1;
  [[noreturn]] void FailWrite(const std::string& reason);

  std::intptr_t handle_ = kClosed;
  std::string description_;
};

}  // namespace brelvik
