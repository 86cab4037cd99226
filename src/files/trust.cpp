#include "files/trust.h"

#include <cstdio>

namespace brelvik {

namespace {

// A group write counts unless the group is root's.
bool OthersMayWrite(const FileStatus& level) {
  if (level.kind == FileKind::kLink) return false;  // a link's own mode means nothing
  // A device's mode says who may use it (the null device is everyone's), not who may
  // put another file in its place; its directory says that.
  if (level.kind == FileKind::kOther) return false;
  // Others may add to a sticky directory, but not rename or remove root's entries.
  if (level.kind == FileKind::kDirectory && (level.mode & kStickyBit) != 0) return false;
  return (level.mode & 0002) != 0 || ((level.mode & 0020) != 0 && level.group != 0);
}

std::string ModeText(std::uint32_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

}  // namespace

Result<void> CheckTrusted(FileSystem& files, const std::string& path, const FileStatus& level) {
  if (files.User() != 0) return {};
  std::string why;
  if (level.owner != 0) {
    why = "belongs to " + files.UserName(level.owner);
  } else if (OthersMayWrite(level)) {
    why = (level.mode & 0002) != 0 ? "may be written by every user"
                                   : "may be written by " + files.GroupName(level.group);
  } else {
    return {};
  }
  const char* what = level.kind == FileKind::kDirectory ? "the directory"
                     : level.kind == FileKind::kLink    ? "the symbolic link"
                                                        : "the file";
  return Problem{ProblemKind::kUntrusted,
                 std::string(what) + " \"" + path + "\" " + why + " (mode " +
                     ModeText(level.mode) +
                     "); run as root, brelvik uses only files and directories that root owns and "
                     "no other user may write, so that no one else can steer it; run the job as "
                     "the board's user instead (runuser -u bbs -- brelvik ..., that user's "
                     "crontab, or User= in its systemd unit)"};
}

LevelCheck TrustCheck(FileSystem& files) {
  if (files.User() != 0) return {};
  return [&files](const std::string& path, const FileStatus& level) {
    return CheckTrusted(files, path, level);
  };
}

}  // namespace brelvik
