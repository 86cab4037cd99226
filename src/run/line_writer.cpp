/*
 * Gathers text in a buffer and hands it to the host file when the buffer is full or on Close.
 * CreatablePath runs while the members are built and needs description_, which must therefore stay
 * declared before file_. The destructor does not flush, so the last bytes reach the file only
 * through Close.
 */
#include "run/line_writer.h"

#include <algorithm>
#include <cstring>

#include "run/failure.h"
#include "run/file_names.h"
#include "run/interrupt.h"

namespace brelvik {

namespace {
constexpr std::size_t kBufferSize = 4096;

std::string CreatablePath(std::string_view name, const std::string& description) {
  NameCheck check = NormalizeFileName(name);
  if (!check.error.empty()) throw Failure("cannot create " + description + ": " + check.error);
  HostPath host = FindHostPath(check.name, NameUse::kCreateOrReplace);
  if (!host.error.empty()) throw Failure("cannot create " + description + ": " + host.error);
  return host.path;
}
}  // namespace

LineWriter::LineWriter(std::string_view name, std::string_view role)
    : description_(FileDescription(role, name)),
      file_(CreatablePath(name, description_), description_),
      buffer_(new char[kBufferSize]) {}

LineWriter::~LineWriter() = default;

void LineWriter::StartLine() {
  if (at_line_start_) {
    // Checked only as a line begins, so a line put together from several WriteText calls is not
    // cut by it.
    CheckInterrupt();
    at_line_start_ = false;
  }
}

void LineWriter::WriteText(std::string_view text) {
  StartLine();
  while (!text.empty()) {
    // Flushes only when more room is needed: exactly 4096 bytes stay in the buffer.
    if (used_ == kBufferSize) Flush();
    std::size_t taken = std::min(text.size(), kBufferSize - used_);
    std::memcpy(buffer_.get() + used_, text.data(), taken);
    used_ += taken;
    text.remove_prefix(taken);
  }
}

void LineWriter::WriteLine(std::string_view text) {
  WriteText(text);
  WriteText("\r\n");
  at_line_start_ = true;
}

void LineWriter::Flush() {
  std::size_t pending = used_;
  used_ = 0;  // after a failed write the rest of the buffer is lost with the file
  file_.WriteAll(buffer_.get(), pending);
}

void LineWriter::Close() {
  if (!file_.IsOpen()) return;
  Flush();
  file_.Close();
}

}  // namespace brelvik
