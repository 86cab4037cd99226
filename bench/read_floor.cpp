// The floor for reading a file at all: read(2) into a buffer of the line reader's size,
// nothing else. Prints the bytes read.
//   read_floor FILE
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: read_floor FILE\n");
    return 2;
  }
  const int fd = ::open(argv[1], O_RDONLY);
  if (fd < 0) {
    std::perror(argv[1]);
    return 1;
  }
  std::vector<char> buffer(64 * 1024 + 32 * 1024);
  unsigned long long total = 0;
  for (;;) {
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got < 0) {
      std::perror(argv[1]);
      return 1;
    }
    if (got == 0) break;
    total += static_cast<unsigned long long>(got);
  }
  std::printf("%llu\n", total);
  return 0;
}
