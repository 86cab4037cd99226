#pragma once
// Access ACLs for the tests' files on the disk, written as the kernel keeps them (the
// system.posix_acl_access attribute), so that no ACL tools are needed.
#include <sys/xattr.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "host/file_system.h"

namespace brelvik::testing {

// The owner's, the owning group's and the others' entries are made from `mode`; a mask
// of `mask` is added. Whether the file system took it (a file system without ACLs does
// not).
inline bool SetAccessAcl(const std::filesystem::path& path, std::uint32_t mode,
                         std::vector<AclEntry> named, std::uint16_t mask) {
  std::vector<AclEntry> entries = {
      {AclTag::kOwner, static_cast<std::uint16_t>((mode >> 6) & 7), 0xffffffff},
      {AclTag::kOwningGroup, static_cast<std::uint16_t>((mode >> 3) & 7), 0xffffffff},
      {AclTag::kMask, mask, 0xffffffff},
      {AclTag::kOthers, static_cast<std::uint16_t>(mode & 7), 0xffffffff}};
  entries.insert(entries.end(), named.begin(), named.end());
  std::sort(entries.begin(), entries.end(), [](const AclEntry& a, const AclEntry& b) {
    return a.tag != b.tag ? a.tag < b.tag : a.id < b.id;
  });
  std::string bytes;
  auto put = [&bytes](std::uint32_t value, int width) {
    for (int i = 0; i < width; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xff);
  };
  put(2, 4);
  for (const AclEntry& entry : entries) {
    put(static_cast<std::uint16_t>(entry.tag), 2);
    put(entry.rights, 2);
    put(entry.id, 4);
  }
  return ::setxattr(path.c_str(), "system.posix_acl_access", bytes.data(), bytes.size(), 0) == 0;
}

}  // namespace brelvik::testing
