#!/usr/bin/env bash
# Every test, built with clang.
# needs: clang libsimde-dev
# build-deps: native
source "$(dirname "$0")/../lib.sh"

echo "== clang"
cmake --workflow --preset clang
