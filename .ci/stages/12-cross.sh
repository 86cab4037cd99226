#!/usr/bin/env bash
# aarch64 and armhf (Raspberry Pi), s390x (big-endian): every test under qemu-user; packages.
# needs: cmake make g++ pkg-config g++-aarch64-linux-gnu g++-arm-linux-gnueabihf g++-s390x-linux-gnu
# needs: qemu-user dpkg-dev lintian logrotate git debhelper fakeroot
# needs: crossbuild-essential-arm64 crossbuild-essential-armhf
# needs: libc6-dev:arm64 libstdc++-12-dev:arm64 libc6-dev:armhf libstdc++-12-dev:armhf
# (dpkg-shlibdeps reads what the package needs of the target's runtime from the package
# database: the runtime's multiarch packages, beside the cross compilers' own copies.)
# build-deps: arm64 armhf
# architectures: arm64 armhf s390x
source "$(dirname "$0")/../lib.sh"

echo "== cross targets: aarch64 and armhf (Raspberry Pi), s390x (big-endian), tested under qemu-user"
# Each preset unpacks the target's own libraries from its packages into its build tree
# (cmake/target-root.sh), which needs only apt's lists of the target's architecture.
cross_times=()
for preset in aarch64 armhf s390x; do
  start=$SECONDS
  cmake --workflow --preset "$preset"
  # The example board under the emulator, to the committed bulletins byte for byte.
  mapfile -t emulator <"build/$preset/emulator.txt"
  .ci/example-board.sh "${emulator[@]}" "$PWD/build/$preset/brelvik"
  cross_times+=("$preset: $((SECONDS - start)) s")
done

# Packages for a Raspberry Pi, as the README cross-builds them: each from a fresh clone,
# with dpkg-buildpackage for the target's architecture (no tests: they ran above), and
# lintian clean; then the program unpacked from the package, under the emulator with the
# target's own runtime, on the example board, to the committed bulletins byte for byte.
source .ci/package.sh
packages=$(mktemp -d)
trap 'rm -rf "$packages"' EXIT
for target in aarch64:arm64 armhf:armhf; do
  preset=${target%%:*}
  arch=${target#*:}
  start=$SECONDS
  package_clone "$packages/$arch/brelvik"
  package_build "$packages/$arch/brelvik" -a "$arch" -Pcross,nocheck -b
  package_flags "$packages/$arch/brelvik.log" "$arch"
  version=$(dpkg-parsechangelog -l "$packages/$arch/brelvik/debian/changelog" -S Version)
  deb=$packages/$arch/brelvik_${version}_$arch.deb
  test "$(dpkg-deb -f "$deb" Architecture)" = "$arch"
  dpkg-deb -f "$deb" Package Version Architecture Depends
  package_contents "$deb" >/dev/null
  package_lintian "$packages/$arch/brelvik_${version}_$arch.changes"
  dpkg-deb -x "$deb" "$packages/$arch/unpacked"
  mapfile -t emulator <"build/$preset/emulator.txt"
  shipped=$packages/$arch/unpacked/usr/share/doc/brelvik/examples/board
  .ci/example-board.sh -i "$shipped" "${emulator[@]}" "$packages/$arch/unpacked/usr/bin/brelvik"
  .ci/example-board.sh -c "$shipped"
  test "$("${emulator[@]}" "$packages/$arch/unpacked/usr/bin/brelvik" --version)" = "brelvik $version"
  cross_times+=("$arch package: $((SECONDS - start)) s")
done
printf 'cross targets, seconds each: %s\n' "${cross_times[*]}"
