#!/usr/bin/env bash
# aarch64 and armhf (Raspberry Pi), s390x (big-endian): every test under qemu-user; .debs.
# needs: cmake make g++ pkg-config g++-aarch64-linux-gnu g++-arm-linux-gnueabihf g++-s390x-linux-gnu
# needs: qemu-user dpkg-dev lintian file logrotate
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
  work=$(mktemp -d)
  cp examples/board/brelvik1.cfg examples/board/brelvik2.cfg examples/board/activity.log "$work"
  (cd "$work" && "${emulator[@]}" "$OLDPWD/build/$preset/brelvik" activity.log >/dev/null)
  cmp "$work/doors.txt" examples/board/doors.txt
  cmp "$work/doors.ans" examples/board/doors.ans
  rm -rf "$work"
  cross_times+=("$preset: $((SECONDS - start)) s")
done

# Packages for a Raspberry Pi: the target's architecture, and what lintian says of the
# amd64 package, no more. The amd64 package is made here too, so the stage runs alone.
cmake --preset release >/dev/null
cmake --build --preset release
(cd build/release && rm -f ./*.deb && cpack -G DEB >/dev/null)
lintian_tags() {
  { lintian --tag-display-limit 0 "$1" 2>/dev/null || true; } | sed -E 's/^([A-Z]): [^ ]+ /\1: /' | sort
}
amd64_tags=$(lintian_tags build/release/brelvik_*_amd64.deb)
for target in aarch64:arm64 armhf:armhf; do
  preset=${target%%:*}
  arch=${target#*:}
  (cd "build/$preset" && rm -f ./*.deb && cpack -G DEB >/dev/null)
  deb=$(ls "build/$preset"/brelvik_*_"$arch".deb)
  test "$(dpkg-deb -f "$deb" Architecture)" = "$arch"
  dpkg-deb -f "$deb" Package Version Architecture Depends
  tags=$(lintian_tags "$deb")
  [[ $tags == "$amd64_tags" ]] || {
    echo "lintian says more or less of $deb than of the amd64 package:"
    diff <(printf '%s\n' "$amd64_tags") <(printf '%s\n' "$tags") || true
    exit 1
  }
done
printf 'cross targets, seconds each: %s\n' "${cross_times[*]}"
