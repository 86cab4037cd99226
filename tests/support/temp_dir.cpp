/*
 * Gives tests files in a directory of their own and pictures how two byte strings differ. A
 * TempDir creates its directory under a parent and deletes the whole tree when it goes out of
 * scope; Write, Read and Exists resolve names below it, the first two through WriteFile and
 * ReadFile, which throw when a file cannot be opened. InDirectory changes the current directory of
 * the whole process for its lifetime, so nested ones must end in reverse order.
 */
#include "support/temp_dir.h"

#include "board/file_names.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>


namespace brelvik::testing {

namespace fs = std::filesystem;

TempDir::TempDir() : TempDir(fs::temp_directory_path()) {}

TempDir::TempDir(const fs::path& parent) {
#if defined(_WIN32)
  static unsigned counter = 0;
  for (;;) {
    std::string name = "b" + std::to_string((::GetCurrentProcessId() * 131 + ++counter) % 1000000);
    path_ = parent / name;
    // False means the name is already taken, so the loop tries the next counter value; other
    // failures throw. The modulus keeps the name to seven characters at most.
    if (fs::create_directory(path_)) break;
  }
#else
  std::string pattern = (parent / "bXXXXXX").string();
  // Replaces the six X's in place, so pattern holds the real name afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
#endif
}

TempDir::~TempDir() {
  std::error_code ignored;
  // A test may have taken away the owner's access to the directory, which would stop its removal.
  // Errors are dropped because a destructor must not throw.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(path_, ignored);
}

fs::path TempDir::Write(std::string_view name, std::string_view bytes) const {
  fs::path file = path_ / name;
  WriteFile(file, bytes);
  return file;
}

std::string TempDir::Read(std::string_view name) const { return ReadFile(path_ / name); }

bool TempDir::Exists(std::string_view name) const { return fs::exists(path_ / name); }

fs::path TempParentForAbsoluteNames() {
  for (const fs::path& parent : {fs::temp_directory_path(), fs::path("/tmp")}) {
    std::error_code error;
    if (!fs::is_directory(parent, error)) continue;
    // A TempDir's own name and a few levels below it fit the rules by design.
    std::string name = "c:" + (parent / "bxxxxxx" / "bbs" / "logs" / "activity.log").string();
    if (NormalizeFileName(name).ok()) return parent;
  }
  return {};
}

InDirectory::InDirectory(const fs::path& dir) : saved_(fs::current_path()) {
  fs::current_path(dir);
}
InDirectory::~InDirectory() { fs::current_path(saved_); }

std::string ReadFile(const fs::path& path) {
  // Binary mode keeps CR LF pairs as they are on Windows.
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

namespace {
std::string HexDump(std::string_view bytes, std::size_t from, std::size_t to) {
  std::ostringstream out;
  char cell[24];
  // Rows start at multiples of 16, so both dumps line up: a from of 68 starts at row 000040, which
  // is 64.
  for (std::size_t row = from & ~std::size_t{15}; row < to; row += 16) {
    std::snprintf(cell, sizeof cell, "%06zx", row);
    out << cell << ' ';
    for (std::size_t i = row; i < row + 16; ++i) {
      if (i < bytes.size() && i < to) {
        // Without the cast a negative char would be widened, and 0xB3 printed as ffffffb3.
        std::snprintf(cell, sizeof cell, " %02x", static_cast<unsigned char>(bytes[i]));
        out << cell;
      } else {
        out << "   ";
      }
    }
    out << "  ";
    for (std::size_t i = row; i < row + 16 && i < bytes.size() && i < to; ++i) {
      unsigned char c = static_cast<unsigned char>(bytes[i]);
      out << (c >= 0x20 && c < 0x7f ? static_cast<char>(c) : '.');
    }
    out << '\n';
  }
  return out.str();
}
}  // namespace

std::string DescribeDifference(std::string_view expected, std::string_view actual) {
  std::size_t at = 0;
  while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) ++at;
  if (at == expected.size() && at == actual.size()) return "identical";
  // When one side is a prefix of the other, at is the shorter length. For a difference at byte 100
  // the dumps cover bytes 68 to 147, each cut off at its own end.
  std::size_t from = at > 32 ? at - 32 : 0;
  std::ostringstream out;
  out << "first difference at byte " << at << " (expected " << expected.size()
      << " bytes, got " << actual.size() << ")\nexpected:\n"
      << HexDump(expected, from, std::min(expected.size(), at + 48)) << "actual:\n"
      << HexDump(actual, from, std::min(actual.size(), at + 48));
  return out.str();
}

}  // namespace brelvik::testing
