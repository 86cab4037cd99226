#!/usr/bin/env bash
# The swap race as root: another user swapping files under root's runs loses 2,000 times.
# needs: cmake make g++
source "$(dirname "$0")/../lib.sh"

echo "== root's runs against another user swapping a settings file and a bulletin with links"
cmake --preset release >/dev/null
cmake --build --preset release --target brelvik
.ci/swap-race.sh build/release/brelvik 2000
