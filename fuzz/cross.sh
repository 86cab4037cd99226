#!/usr/bin/env bash
# The fuzz targets of the byte-search kernels on another processor: built statically
# with Debian's cross compiler and run under qemu-user over their seeds and the corpus
# that fuzz/run.sh grew here (libFuzzer itself does not run there). On aarch64 they hold
# the NEON kernels against the plain reading of the rules; on s390x the portable ones,
# in a big-endian byte order. The compiler comes from the toolchain file cmake/TRIPLET.cmake.
#   fuzz/cross.sh TRIPLET QEMU       e.g. fuzz/cross.sh aarch64-linux-gnu qemu-aarch64
set -euo pipefail
triplet=${1:?usage: fuzz/cross.sh TRIPLET QEMU}
qemu=${2:?usage: fuzz/cross.sh TRIPLET QEMU}
here=$(cd "$(dirname "$0")/.." && pwd)
build=$here/build/cross-fuzz-$triplet
toolchain=$here/cmake/$triplet.cmake
[[ -f $toolchain ]] || { echo "fuzz/cross.sh: no toolchain file cmake/$triplet.cmake" >&2; exit 2; }
# A tree configured before without this toolchain file cannot take it on: start afresh.
[[ $(sed -n 's/^CMAKE_TOOLCHAIN_FILE:[A-Z]*=//p' "$build/CMakeCache.txt" 2>/dev/null) == "$toolchain" ]] ||
  rm -rf "$build"
# Static, so that the emulator needs no loader or libraries of the target's and none
# of its packages are unpacked.
cmake -S "$here" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DBRELVIK_TARGET_PACKAGES=OFF -DCMAKE_EXE_LINKER_FLAGS=-static \
  -DBUILD_TESTING=OFF -DBRELVIK_FUZZERS=ON -DBRELVIK_FUZZ_REPLAY=ON -DBRELVIK_WERROR=ON >/dev/null
cmake --build "$build" --target line_reader_fuzz scan_fuzz >/dev/null
for target in line_reader scan; do
  inputs=("$here/fuzz/seeds/$target")
  [[ -d $here/build/fuzz/corpus/$target ]] && inputs+=("$here/build/fuzz/corpus/$target")
  echo "== $target on $triplet: $("$qemu" "$build/fuzz/${target}_fuzz" "${inputs[@]}")"
done
