#!/usr/bin/env bash
# Every fuzz target for 20 s, from its seeds and the corpus grown so far.
# needs: cmake make clang libclang-rt-14-dev libsimde-dev
source "$(dirname "$0")/../lib.sh"

echo "== fuzzers, 20 seconds each"
fuzz/run.sh 20
