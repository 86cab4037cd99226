#!/usr/bin/env bash
# The portable byte-search kernels alone: every test, then the fuzzers for 10 s each.
# needs: clang libclang-rt-14-dev
# build-deps: native
source "$(dirname "$0")/../lib.sh"

echo "== the portable byte-search kernels: every test, then the fuzzers"
cmake --workflow --preset portable
fuzz/run.sh 10 fuzz-portable
