// The whole run on an arbitrary system name, door list and log, in a directory of its
// own with the bulletins inside it: status 0 or 1 only, and after a complete run both
// bulletins have exactly the lengths their layouts give.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "config/door_table.h"
#include "host/file_system.h"
#include "run/run_files.h"
#include "run/run_sequence.h"

namespace {

class QuietConsole : public brelvik::ConsoleHost {
 public:
  void WriteOut(std::string_view) override {}
  void WriteError(std::string_view) override {}
  bool OutIsTerminal() const override { return false; }
  bool InIsTerminal() const override { return false; }
  int WaitForKey() override { return 0; }
};

void Write(const char* name, std::string_view bytes) {
  std::ofstream(name, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::size_t Size(const char* name) {
  std::error_code error;
  auto size = std::filesystem::file_size(name, error);
  return error ? std::size_t(-1) : static_cast<std::size_t>(size);
}

// The run's own directory, removed when the process ends. The fuzzer works in the
// directory it was started in, so relative corpus paths stay valid; each input is run
// in here and the fuzzer's directory is current again before the checks.
class RunDirectory {
 public:
  RunDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "brelvik-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  ~RunDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  RunDirectory(const RunDirectory&) = delete;
  RunDirectory& operator=(const RunDirectory&) = delete;
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// One whole run in the current directory: its status (0 or 1, anything else aborts),
// and after a complete run what the bulletins' lengths depend on.
int RunOne(const std::uint8_t* data, std::size_t size, std::string& name_line,
           std::size_t& plain_rows, std::size_t& ansi_low, std::size_t& ansi_high) {
  // Three parts: the system name, the door list and the log, split at 0xFF 0x00.
  std::string input(reinterpret_cast<const char*>(data), size);
  std::string parts[3];
  std::size_t at = 0;
  for (int i = 0; i < 3; ++i) {
    std::size_t split = i < 2 ? input.find(std::string("\xff\0", 2), at) : std::string::npos;
    parts[i] = input.substr(at, split == std::string::npos ? std::string::npos : split - at);
    at = split == std::string::npos ? input.size() : split + 2;
  }
  std::string name = parts[0].substr(0, parts[0].find_first_of(std::string("\r\x1a", 2)));
  for (char c : name) {
    if (c != '\0') name_line += c;  // NUL bytes never reach a line
  }
  Write("brelvik1.cfg", name + "\r\nx\r\nplain.txt\r\nansi.ans\r\n");
  Write("brelvik2.cfg", parts[1]);
  Write("activity.log", parts[2]);
  std::remove("plain.txt");
  std::remove("ansi.ans");

  QuietConsole console;
  brelvik::DiskFileSystem disk;
  int status = brelvik::RunSequence("activity.log", console, disk);
  if (status != 0 && status != 1) std::abort();
  if (status != 0) return status;

  // The door names as read decide which rows are written.
  brelvik::Warnings warnings;
  brelvik::RunFiles file(disk, warnings);
  brelvik::DoorTable doors;
  brelvik::ReadDoorList(file.OpenSettings(brelvik::kDoorListFile, "door list"), doors);
  file.Close();
  for (int pair = 1; pair <= 40; ++pair) {
    if (doors.Door(2 * pair - 1).name.empty()) continue;
    ++plain_rows;
    if (pair > 1) (pair + 4 <= 9 ? ansi_low : ansi_high) += 1;
  }
  return 0;
}

// While it lives, `dir` is the current directory.
class Inside {
 public:
  explicit Inside(const std::filesystem::path& dir) : saved_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~Inside() { std::filesystem::current_path(saved_); }
  Inside(const Inside&) = delete;
  Inside& operator=(const Inside&) = delete;

 private:
  std::filesystem::path saved_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const RunDirectory dir;
  std::size_t plain = 0;
  std::size_t ansi = 0;
  std::size_t plain_rows = 0, ansi_low = 1, ansi_high = 0;  // ANSI row 5 is always written
  std::string name_line;
  {
    Inside inside(dir.Path());
    if (RunOne(data, size, name_line, plain_rows, ansi_low, ansi_high) != 0) return 0;
    plain = Size("plain.txt");
    ansi = Size("ansi.ans");
  }
  const std::size_t s = name_line.size();
  for (std::size_t dates : {0u, 16u}) {
    if (plain == 361 + s + 74 * plain_rows - dates &&
        ansi == 449 + s + 122 * ansi_low + 123 * ansi_high - dates) {
      return 0;
    }
  }
  std::abort();
}
