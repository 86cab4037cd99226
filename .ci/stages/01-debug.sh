#!/usr/bin/env bash
# The README's test command (the debug build, every test) in a private clone, repeated.
# needs: git libsimde-dev
# build-deps: native
source "$(dirname "$0")/../lib.sh"

echo "== debug build and every test (the README's test command), from a clone under a private (0700) directory, then repeated in parallel"
# Tests must pass wherever the checkout lies (root's home and every mktemp -d are 0700)
# and however busy the machine is. The suite is built once, in the clone, which gets the
# work tree's changes that are not committed yet.
private=$(mktemp -d)
trap 'rm -rf "$private"' EXIT
git clone -q "$PWD" "$private/brelvik"
git diff --binary HEAD | git -C "$private/brelvik" apply --allow-empty
git ls-files -z --others --exclude-standard | tar --null -T - -cf - | tar -C "$private/brelvik" -xf -
cd "$private/brelvik"
cmake --workflow --preset debug
ctest --preset debug --repeat until-fail:5 -j "$((2 * jobs))"
# The AVX-512 step's code ran, whatever this processor has: through SIMDe too.
ctest --preset debug -N -R '/avx512_simde$' | grep -q 'Total Tests: [1-9]' ||
  { echo "the tests did not run the AVX-512 step through SIMDe"; exit 1; }
