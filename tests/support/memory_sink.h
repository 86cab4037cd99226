#pragma once
// A byte sink in memory: what a LineWriter wrote, and a disk that fills after `room`
// bytes, so that writer tests need no file.
#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>

#include "text/failure.h"
#include "text/line_writer.h"

namespace brelvik::testing {

struct SinkRecord {
  std::string bytes;
  std::size_t writes = 0;  // calls of Write, each a buffer written out
  bool closed = false;
};

class MemorySink : public ByteSink {
 public:
  explicit MemorySink(std::shared_ptr<SinkRecord> record, std::size_t room = SIZE_MAX)
      : record_(std::move(record)), room_(room) {}
  void Write(const char* data, std::size_t size) override {
    ++record_->writes;
    std::size_t taken = std::min(size, room_ - record_->bytes.size());
    record_->bytes.append(data, taken);
    if (taken < size) {
      open_ = false;
      throw Failure("cannot write memory: No space left on device");
    }
  }
  void Close() override {
    open_ = false;
    record_->closed = true;
  }
  bool IsOpen() const override { return open_; }

 private:
  std::shared_ptr<SinkRecord> record_;
  std::size_t room_;
  bool open_ = true;
};

// A writer over memory, and what it wrote.
struct MemoryWriter {
  explicit MemoryWriter(std::size_t room = SIZE_MAX)
      : record(std::make_shared<SinkRecord>()),
        writer(std::make_unique<MemorySink>(record, room)) {}
  std::shared_ptr<SinkRecord> record;
  LineWriter writer;
};

}  // namespace brelvik::testing
