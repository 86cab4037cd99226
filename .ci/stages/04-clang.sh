#!/usr/bin/env bash
# Every test, built with clang.
# needs: cmake make clang pkg-config libgtest-dev libgmock-dev libvterm-dev ansilove logrotate
source "$(dirname "$0")/../lib.sh"

echo "== clang"
cmake --workflow --preset clang
