#!/usr/bin/env bash
# Builds the line-reader and scan fuzz targets for another processor without libFuzzer
# (fuzz/replay_main.cpp) and runs them under its emulator over the seeds and the corpus
# that fuzz/run.sh grew: every kernel set of that processor (NEON on aarch64) meets
# every input the fuzzers kept.
#   fuzz/replay-cross.sh [COMPILER [EMULATOR]]   (default aarch64-linux-gnu-g++ qemu-aarch64)
set -euo pipefail
compiler=${1:-aarch64-linux-gnu-g++}
emulator=${2:-qemu-aarch64}
here=$(cd "$(dirname "$0")/.." && pwd)
out=$here/build/replay-${compiler%-g++}
mkdir -p "$out"
for target in line_reader scan; do
  "$compiler" -std=c++20 -O2 -static -Wall -Wextra -Wpedantic -Werror -I"$here/src" -I"$here/tests" \
    "$here/fuzz/replay_main.cpp" "$here/fuzz/${target}_fuzz.cpp" "$here"/src/text/*.cpp \
    "$here"/src/scan/*.cpp -o "$out/${target}_replay"
  inputs=("$here/fuzz/seeds/$target")
  [[ -d $here/build/fuzz/corpus/$target ]] && inputs+=("$here/build/fuzz/corpus/$target")
  echo "== $target on ${compiler%-g++}: $("$emulator" "$out/${target}_replay" "${inputs[@]}")"
done
