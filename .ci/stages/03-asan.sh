#!/usr/bin/env bash
# Every test under AddressSanitizer and UndefinedBehaviorSanitizer.
# needs: libsimde-dev
# build-deps: native
source "$(dirname "$0")/../lib.sh"

echo "== sanitizers"
cmake --workflow --preset asan
