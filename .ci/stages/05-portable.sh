#!/usr/bin/env bash
# The portable byte-search kernels alone: every test, then the fuzzers for 10 s each.
# needs: cmake make g++ clang libclang-rt-14-dev pkg-config libgtest-dev libgmock-dev libvterm-dev
# needs: ansilove logrotate
source "$(dirname "$0")/../lib.sh"

echo "== the portable byte-search kernels: every test, then the fuzzers"
cmake --workflow --preset portable
fuzz/run.sh 10 fuzz-portable
