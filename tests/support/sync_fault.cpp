// Preloaded into the program (LD_PRELOAD) for faults that a disk does not give on demand:
//   BRELVIK_FAULT_DIRECTORY_SYNC=ERRNO   an fsync of a directory fails with that error;
//   BRELVIK_FAULT_STOP_IN_SYNC=TEXT      an fsync of a file whose name holds TEXT raises
//                                        SIGTERM first, as if it came while the file
//                                        went to disk;
//   BRELVIK_FAULT_MOVE_IN_SYNC=FROM:TO   the first fsync of a file renames the directory
//                                        FROM to TO first, as if a sysop moved it then;
//   BRELVIK_FAULT_STOP_BEFORE_OPEN=NAME  an openat of NAME raises SIGTERM first, as if it
//                                        came after the last check before the open.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int fsync(int fd) {
  using Fsync = int (*)(int);
  void* symbol = ::dlsym(RTLD_NEXT, "fsync");
  Fsync real = nullptr;
  std::memcpy(&real, &symbol, sizeof real);
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    if (const char* error = std::getenv("BRELVIK_FAULT_DIRECTORY_SYNC")) {
      errno = std::atoi(error);
      return -1;
    }
  } else if (const char* move = std::getenv("BRELVIK_FAULT_MOVE_IN_SYNC")) {
    std::string paths = move;
    std::size_t colon = paths.find(':');
    static bool moved = false;
    if (!moved && colon != std::string::npos) {
      moved = true;
      ::rename(paths.substr(0, colon).c_str(), paths.substr(colon + 1).c_str());
    }
  } else if (const char* text = std::getenv("BRELVIK_FAULT_STOP_IN_SYNC")) {
    char name[4096];
    std::string link = "/proc/self/fd/" + std::to_string(fd);
    ssize_t length = ::readlink(link.c_str(), name, sizeof name - 1);
    if (length > 0 && std::string(name, static_cast<std::size_t>(length)).find(text) != std::string::npos) {
      ::raise(SIGTERM);
    }
  }
  return real(fd);
}

namespace {

int StopBeforeOpen(const char* symbol_name, int dir, const char* path, int flags, mode_t mode) {
  using Openat = int (*)(int, const char*, int, ...);
  void* symbol = ::dlsym(RTLD_NEXT, symbol_name);
  Openat real = nullptr;
  std::memcpy(&real, &symbol, sizeof real);
  if (const char* name = std::getenv("BRELVIK_FAULT_STOP_BEFORE_OPEN")) {
    if (std::strcmp(path, name) == 0) ::raise(SIGTERM);
  }
  return real(dir, path, flags, mode);
}

}  // namespace

// With 64-bit offsets the headers name this openat64, the symbol the program calls.
extern "C" int openat(int dir, const char* path, int flags, ...) {
  va_list rest;
  va_start(rest, flags);
  mode_t mode = (flags & O_CREAT) != 0 ? static_cast<mode_t>(va_arg(rest, int)) : 0;
  va_end(rest);
  return StopBeforeOpen("openat64", dir, path, flags, mode);
}
