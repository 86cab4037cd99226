// Years of logs pass 4 GiB. Where off_t is 32 bits unless the build asks for 64 (armhf),
// offsets and sizes must still be 64-bit; only such a host builds this test.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/file_system.h"
#include "support/files_at.h"
#include "support/temp_dir.h"

namespace brelvik {
namespace {

// A sparse file: its hole reads as zero bytes and takes no room on the disk.
TEST(Host, ALogOver4GiBIsReadToItsEnd) {
  testing::TempDir dir;
  const std::string path = (dir.Path() / "activity.log").string();
  const std::string head = "Connected at 2400 bps on 09-28-92\r\n";
  const std::string tail = "\r\nDOOR #: 1 executed\r\n";
  const std::uint64_t tail_at = (std::uint64_t{1} << 32) + 4096;
  {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, head.data(), head.size()), static_cast<ssize_t>(head.size()));
    ASSERT_EQ(::pwrite(fd, tail.data(), tail.size(), static_cast<off_t>(tail_at)),
              static_cast<ssize_t>(tail.size()));
    ASSERT_EQ(::close(fd), 0);
  }
  DiskFileSystem disk;
  auto opened = testing::OpenForReadingAt(disk, path, "activity log");
  ASSERT_TRUE(opened);
  auto& source = *opened;
  std::vector<char> chunk(8 << 20);
  std::uint64_t total = 0;
  std::string last;  // the last bytes read, as many as the tail has
  while (std::size_t got = source->Read(chunk.data(), chunk.size())) {
    total += got;
    last.append(chunk.data() + (got > tail.size() ? got - tail.size() : 0), chunk.data() + got);
    last.erase(0, last.size() > tail.size() ? last.size() - tail.size() : 0);
  }
  EXPECT_EQ(total, tail_at + tail.size());
  EXPECT_EQ(last, tail);
}

}  // namespace
}  // namespace brelvik
