#pragma once
// Bytes from memory for a LineReader, so that readers, phases, fuzzers and benchmarks
// need no file.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "text/line_reader.h"

namespace brelvik {

namespace memory_source_detail {

class Memory : public ByteSource {
 public:
  Memory(std::string bytes, std::size_t chunk)
      : owned_(std::move(bytes)), bytes_(owned_), chunk_(chunk) {}
  explicit Memory(std::string_view bytes) : bytes_(bytes), chunk_(SIZE_MAX) {}
  std::size_t Read(char* into, std::size_t size) override {
    std::size_t taken = std::min({size, chunk_, bytes_.size() - at_});
    std::memcpy(into, bytes_.data() + at_, taken);
    at_ += taken;
    return taken;
  }

 private:
  std::string owned_;
  std::string_view bytes_;
  std::size_t chunk_;
  std::size_t at_ = 0;
};

}  // namespace memory_source_detail

// Bytes from memory, handed out at most `chunk` at a time (a pipe's small reads).
inline std::unique_ptr<ByteSource> MemorySource(std::string bytes, std::size_t chunk = SIZE_MAX) {
  return std::make_unique<memory_source_detail::Memory>(std::move(bytes), chunk);
}

// The same over bytes the caller keeps alive (benchmarks: no copy per run).
inline std::unique_ptr<ByteSource> MemoryViewSource(std::string_view bytes) {
  return std::make_unique<memory_source_detail::Memory>(bytes);
}

}  // namespace brelvik
