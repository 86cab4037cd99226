#pragma once
// A temporary directory that tests make their small world in, removed afterwards. Its
// name is short enough to be a valid 8.3 level, so absolute names can point into it.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace brelvik::testing {

class TempDir {
 public:
  TempDir();  // in the system's temporary directory
  explicit TempDir(const std::filesystem::path& parent);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  std::filesystem::path Write(std::string_view name, std::string_view bytes) const;
  std::string Read(std::string_view name) const;
  bool Exists(std::string_view name) const;

 private:
  std::filesystem::path path_;
};

// A place for a TempDir whose whole path obeys the board's name rules (8.3 levels), so
// that a test can write an absolute board name into it: the system's temporary
// directory, else /tmp; empty when neither does.
std::filesystem::path TempParentForAbsoluteNames();

// Runs `body` with the process's current directory set to `dir`.
class InDirectory {
 public:
  explicit InDirectory(const std::filesystem::path& dir);
  ~InDirectory();

 private:
  std::filesystem::path saved_;
};

std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, std::string_view bytes);

// A readable picture of bytes around the first difference, for failure messages.
std::string DescribeDifference(std::string_view expected, std::string_view actual);

}  // namespace brelvik::testing
