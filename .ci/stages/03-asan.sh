#!/usr/bin/env bash
# Every test under AddressSanitizer and UndefinedBehaviorSanitizer.
# needs: cmake make g++ pkg-config libgtest-dev libgmock-dev libvterm-dev ansilove logrotate
source "$(dirname "$0")/../lib.sh"

echo "== sanitizers"
cmake --workflow --preset asan
