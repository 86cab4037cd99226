#!/usr/bin/env bash
# Unpacks the target's runtime (C and C++ libraries and their loader), GoogleTest and
# libvterm from Debian's packages for another architecture into a directory of their own:
#   cmake/target-root.sh DEBIAN_ARCH DIRECTORY        (cmake/debian-cross.cmake calls it)
# The cross toolchain finds GoogleTest and libvterm there, and qemu (QEMU_LD_PREFIX) the
# loader and libraries that the target's programs run with. Nothing is installed: the
# target's libc6 need not be the build machine's version (multiarch would demand that,
# and Debian stops publishing some architectures' security updates), and the build
# machine's packages are left as they are. Needs the architecture in apt's lists, once,
# as root: dpkg --add-architecture ARCH && apt-get update
set -euo pipefail
arch=${1:?usage: cmake/target-root.sh DEBIAN_ARCH DIRECTORY}
root=${2:?usage: cmake/target-root.sh DEBIAN_ARCH DIRECTORY}
packages=(libc6 libgcc-s1 libstdc++6 libgtest-dev libvterm0 libvterm-dev)

if ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
  echo "target-root.sh: apt has no packages for $arch; as root, once:" >&2
  echo "  dpkg --add-architecture $arch && apt-get update" >&2
  exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# apt downloads as its own user when it can
if ((EUID == 0)) && id _apt >/dev/null 2>&1; then chown _apt "$work"; fi
(cd "$work" && apt-get download -q=2 "${packages[@]/%/:$arch}")
rm -rf "$root.new"
mkdir -p "$root.new"
for deb in "$work"/*.deb; do
  dpkg-deb -x "$deb" "$root.new"
done
rm -rf "$root"
mv "$root.new" "$root"
echo "target-root.sh: $arch runtime, GoogleTest and libvterm in $root"
