#!/usr/bin/env bash
# The debug program under valgrind on the example board, to its bulletins byte for byte.
# needs: valgrind
# build-deps: native
source "$(dirname "$0")/../lib.sh"

echo "== valgrind on the example board"
# Only the program: the debug suite is built and run by the debug stage.
cmake --preset debug >/dev/null
cmake --build --preset debug --target brelvik
.ci/example-board.sh valgrind --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite \
  -q "$PWD/build/debug/brelvik"
