#include "files/trust.h"

#include <cstdio>

namespace brelvik {

namespace {

constexpr std::uint16_t kWriteRight = 2;

std::string ModeText(std::uint32_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

// A group whose write counts for nothing: root's, holding no other user (a user added to
// group root could otherwise steer root's run).
bool RootsAlone(const Users& users, std::uint32_t group) {
  return group == 0 && users.OnlyRootIn(0);
}

std::string GroupWrite(const Users& users, std::uint32_t group) {
  std::string who = "may be written by " + users.GroupName(group);
  if (group == 0) who += ", which holds users other than root";
  return who;
}

const char* WhatIs(const FileStatus& level) {
  switch (level.kind) {
    case FileKind::kDirectory:
      return "the directory";
    case FileKind::kLink:
      return "the symbolic link";
    case FileKind::kOther:
      return "the FIFO or device";
    case FileKind::kRegular:
      break;
  }
  return "the file";
}

// Others may add to it, and so a link or a FIFO there may be anyone's.
bool SharedSticky(const Users& users, const FileStatus& dir) {
  return dir.kind == FileKind::kDirectory && (dir.mode & kStickyBit) != 0 &&
         !WhoElseMayWrite(users, dir).empty();
}

const char* const kRootAdvice =
    "; run as root, brelvik uses only files and directories that root owns and no other user "
    "may write, so that no one else can steer it; run the job as the board's user instead "
    "(runuser -u bbs -- brelvik ..., that user's crontab, or User= in its systemd unit)";

Problem Untrusted(std::string reason) { return {ProblemKind::kUntrusted, std::move(reason)}; }

// What the kernel keeps in a shared sticky directory, for every run.
Result<void> CheckSticky(const Users& users, const WalkStep& step, FileUse use) {
  if (step.holder == nullptr || !SharedSticky(users, *step.holder)) return {};
  const std::uint32_t me = users.User();
  const std::uint32_t owner = step.status.owner;
  if (owner == me || owner == step.holder->owner) return {};
  const std::string advice = me == 0 ? kRootAdvice : "";
  if (step.kind == StepKind::kLink) {
    return Untrusted("the symbolic link \"" + step.path + "\" belongs to " + users.UserName(owner) +
                     " and points to \"" + (step.target ? *step.target : std::string()) +
                     "\"; in a sticky directory that others may write, brelvik follows only "
                     "links of the user that runs it or of the directory's owner" + advice);
  }
  if (step.kind == StepKind::kLast && !step.kernel_link && use == FileUse::kWrite &&
      step.status.kind == FileKind::kOther) {
    return Untrusted("the FIFO or device \"" + step.path + "\" belongs to " +
                     users.UserName(owner) +
                     "; in a sticky directory that others may write, brelvik writes no bulletin "
                     "into another user's FIFO" + advice);
  }
  return {};
}

// Root's rule for one level, or nothing when root alone controls it.
std::string WhyRootRefuses(const Users& users, const FileStatus& level,
                           const FileStatus* holder, bool last, FileUse use) {
  if (level.owner != 0) return "belongs to " + users.UserName(level.owner);
  if (level.kind == FileKind::kLink) return {};  // a link's own mode means nothing
  // Others may add to a sticky directory, but not rename or remove root's entries.
  if (level.kind == FileKind::kDirectory && (level.mode & kStickyBit) != 0) return {};
  // What others may write into a device written as a bulletin steers nothing.
  if (last && use == FileUse::kWrite && level.kind == FileKind::kOther) return {};
  if (std::string who = WhoElseMayWrite(users, level); !who.empty()) return who;
  if (last && use == FileUse::kRead && level.kind == FileKind::kRegular && level.links > 1 &&
      holder != nullptr && holder->kind == FileKind::kDirectory &&
      (holder->mode & kStickyBit) != 0 && !WhoElseMayWrite(users, *holder).empty()) {
    return "has " + std::to_string(level.links) +
           " names in a sticky directory that others may write, and another name for a root "
           "file there may be someone else's";
  }
  return {};
}

Result<void> CheckAsRoot(const Users& users, const std::string& path, const FileStatus& level,
                         const FileStatus* holder, bool last, FileUse use) {
  if (users.User() != 0) return {};
  std::string why = WhyRootRefuses(users, level, holder, last, use);
  if (why.empty()) return {};
  return Untrusted(std::string(WhatIs(level)) + " \"" + path + "\" " + why + " (mode " +
                   ModeText(level.mode) + ")" + kRootAdvice);
}

}  // namespace

std::string WhoElseMayWrite(const Users& users, const FileStatus& file) {
  if (file.kind == FileKind::kLink) return {};
  if ((file.mode & 0002) != 0) return "may be written by every user";
  if (file.acl.empty()) {
    if ((file.mode & 0020) != 0 && !RootsAlone(users, file.group)) {
      return GroupWrite(users, file.group);
    }
    return {};
  }
  // With an ACL the mode's group bits are its mask, and each entry is limited by it.
  std::uint16_t mask = 7;
  for (const AclEntry& entry : file.acl) {
    if (entry.tag == AclTag::kMask) mask = entry.rights;
  }
  for (const AclEntry& entry : file.acl) {
    if ((entry.rights & mask & kWriteRight) == 0) continue;
    switch (entry.tag) {
      case AclTag::kUser:
        if (entry.id != 0) return "may be written by " + users.UserName(entry.id) + " through its ACL";
        break;
      case AclTag::kGroup:
        if (!RootsAlone(users, entry.id)) return GroupWrite(users, entry.id) + " through its ACL";
        break;
      case AclTag::kOwningGroup:
        if (!RootsAlone(users, file.group)) return GroupWrite(users, file.group) + " through its ACL";
        break;
      case AclTag::kOwner:
      case AclTag::kMask:
      case AclTag::kOthers:  // the mode's others bits, asked above
        break;
    }
  }
  return {};
}

StepCheck SafeSteps(const Users& users, FileUse use) {
  return [&users, use](const WalkStep& step) -> Result<void> {
    if (auto sticky = CheckSticky(users, step, use); !sticky) return sticky;
    // A kernel link's file is checked once it is open, on what was opened.
    if (step.kernel_link) return {};
    return CheckAsRoot(users, step.path, step.status, step.holder, step.kind == StepKind::kLast,
                       use);
  };
}

Result<void> CheckOpened(const Users& users, const std::string& path, const FileStatus& opened,
                         const FileStatus& holder, FileUse use) {
  return CheckAsRoot(users, path, opened, &holder, true, use);
}

}  // namespace brelvik
