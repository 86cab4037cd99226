/*
 * Gathers text in a 4096-byte buffer and hands it to the sink when more text meets a full buffer,
 * or on Close. A line may be built from several WriteText calls; CheckInterrupt runs before the
 * first of them, so a stop raised there falls between lines.
 */
#include "text/line_writer.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "text/interrupt.h"

namespace brelvik {

namespace {
constexpr std::size_t kBufferSize = 4096;
}  // namespace

LineWriter::LineWriter(std::unique_ptr<ByteSink> sink)
    : sink_(std::move(sink)), buffer_(new char[kBufferSize]) {}

LineWriter::~LineWriter() = default;

void LineWriter::StartLine() {
  if (at_line_start_) {
    CheckInterrupt();
    at_line_start_ = false;
  }
}

void LineWriter::WriteText(std::string_view text) {
  StartLine();
  while (!text.empty()) {
    // Flushing before the size is taken keeps taken above zero: 5000 bytes into an empty buffer go
    // as 4096, a flush, then 904.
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
  sink_->Write(buffer_.get(), pending);
}

void LineWriter::Close() {
  if (!sink_->IsOpen()) return;
  Flush();
  sink_->Close();
}

void LineWriter::Abandon() {
  if (!sink_->IsOpen()) return;
  std::size_t pending = std::exchange(used_, 0);
  sink_->Abandon(std::string_view(buffer_.get(), pending));
}

}  // namespace brelvik
