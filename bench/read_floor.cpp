// The floor of reading a file at all: read() into one buffer of the size the line reader
// reads with, to the end, and nothing else.
//   read_floor FILE
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: read_floor FILE\n");
    return 2;
  }
  constexpr std::size_t kReadSize = 64 * 1024;  // as src/text/line_reader.cpp
  const int fd = ::open(argv[1], O_RDONLY);
  if (fd < 0) return 1;
  auto buffer = std::make_unique<char[]>(kReadSize);
  unsigned long long total = 0;
  ssize_t got;
  while ((got = ::read(fd, buffer.get(), kReadSize)) > 0) total += static_cast<unsigned long long>(got);
  ::close(fd);
  std::printf("%llu bytes\n", total);
  return got < 0 ? 1 : 0;
}
