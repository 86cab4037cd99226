#pragma once
// Everything the program asks of its host, with one file per host: posix.cpp and
// windows.cpp. Nothing else calls the operating system.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "board/file_names.h"
#include "text/line_reader.h"
#include "text/line_writer.h"

namespace brelvik {

// The command tail: the command line after the program's name. On POSIX the host has
// split it into words already; they are joined by single blanks.
std::string HostCommandTail(int argc, const char* const* argv);

// Once, from main: Ctrl-C (and Ctrl-Break) handling, the signals that stop the run as it
// does (SIGTERM, SIGHUP and the other ones whose default is to end the process, unless
// they were ignored when we started), and whatever else the host needs so that a failing
// write fails rather than ends the process. Standard streams that are closed are opened
// on the null device, so that no file the run opens takes their place.
void PrepareHost();

// The console: the process's standard streams. Tests give a fake.
class ConsoleHost {
 public:
  virtual ~ConsoleHost() = default;
  virtual void WriteOut(std::string_view bytes) = 0;
  virtual void WriteError(std::string_view bytes) = 0;
  virtual bool OutIsTerminal() const = 0;
  virtual bool InIsTerminal() const = 0;
  // Discards keys typed so far and waits for one, without echo. A stop signal ends the
  // wait too: 0 after a key, else that signal.
  virtual int WaitForKey() = 0;
};

class StandardConsole : public ConsoleHost {
 public:
  void WriteOut(std::string_view bytes) override;
  void WriteError(std::string_view bytes) override;
  bool OutIsTerminal() const override;
  bool InIsTerminal() const override;
  int WaitForKey() override;

 private:
  // After a stop, until when the console may still wait for room.
  std::optional<std::chrono::steady_clock::time_point> grace_;
};

// How to give the file at `path` CR LF line ends on this host, for a message about a
// file saved with Unix line ends.
std::string HostLineEndAdvice(const std::string& path);

// The process's current directory, for messages about the settings files; a plain
// description when the host cannot say.
std::string HostCurrentDirectory();

enum class NameUse { kOpenExisting, kCreateOrReplace };

struct HostPath {
  std::string path;
  std::string error;  // empty when found (or creatable)
};

// Whether the directory named by the host levels of `so_far` has an entry called exactly
// `level` (a dangling symbolic link counts: it is an entry). The probe that lets names
// the host has come before the rules (NormalizeFileName).
bool HostHasEntry(const FileName& so_far, std::string_view level);

// The host's path for a name that passed the file-name rules. Its host levels are taken
// as they are; POSIX looks each other level up without regard to case, an exact match
// first; a file that is to be created and does not exist takes its last level as written.
HostPath FindHostPath(const FileName& name, NameUse use);

// An existing file opened for reading; throws Failure naming `description`.
std::unique_ptr<ByteSource> OpenHostInput(const std::string& path, const std::string& description);

// Which file a path names (device and inode; on Windows volume and file index).
struct FileId {
  std::uint64_t device = 0;
  std::uint64_t file = 0;
  friend bool operator==(const FileId&, const FileId&) = default;
};

// The regular file at `path`, symbolic links followed; none for a missing file, a
// directory, a device or a FIFO.
std::optional<FileId> HostFileId(const std::string& path);

// A file for writing; throws Failure naming `description`. A regular file (new, or the
// file a symbolic link names) is written to a new file beside it, which takes over the
// old one's permissions (as root, its owner too) and replaces it only on Close, flushed
// to disk: until then, and after Abandon or a failed write, the old file is as it was.
// A device or FIFO is written in place, and so is a file that cannot be replaced (its
// directory is not writable), which `warning` then says. Whatever opening the path for
// output would refuse (a read-only file, a directory) fails here, before any new file
// exists. Files beside it that runs killed on the way left behind, and that no running
// run holds, are removed.
struct HostOutput {
  std::unique_ptr<ByteSink> sink;
  std::string warning;  // empty when none
};
HostOutput CreateHostOutput(const std::string& path, const std::string& description);

// As root: the first symbolic link on the way to `path` that neither root nor the owner
// of the directory holding it owns, described; such a link is not followed (the rule
// the kernel applies in sticky directories, in every directory). Empty when there is
// none, and for any other user.
std::string RefusedLink(const std::string& path);

}  // namespace brelvik
