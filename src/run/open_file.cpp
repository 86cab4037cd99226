#include "run/open_file.h"

#include <cassert>

namespace brelvik {

LineReader& OpenFile::OpenReader(std::string_view name, std::string_view role) {
  assert(!IsOpen());
  return reader_.emplace(name, role);
}

LineWriter& OpenFile::CreateWriter(std::string_view name, std::string_view role) {
  assert(!IsOpen());
  return writer_.emplace(name, role);
}

void OpenFile::Close() {
  reader_.reset();
  if (writer_) {
    // Forget the writer even when its last write fails: it closed itself.
    struct Forget {
      std::optional<LineWriter>& writer;
      ~Forget() { writer.reset(); }
    } forget{writer_};
    writer_->Close();
  }
}

}  // namespace brelvik
