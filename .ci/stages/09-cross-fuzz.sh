#!/usr/bin/env bash
# The kernels' fuzz inputs replayed under qemu: NEON (aarch64), big-endian words (s390x).
# needs: cmake make g++-aarch64-linux-gnu g++-s390x-linux-gnu qemu-user
source "$(dirname "$0")/../lib.sh"

echo "== the kernels of other processors: the fuzz inputs replayed under qemu (NEON; big-endian words)"
fuzz/cross.sh aarch64-linux-gnu qemu-aarch64
fuzz/cross.sh s390x-linux-gnu qemu-s390x
