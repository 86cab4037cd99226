#!/usr/bin/env bash
# The debug program under valgrind on the example board, to its bulletins byte for byte.
# needs: valgrind
# build-deps: native
source "$(dirname "$0")/../lib.sh"

echo "== valgrind on the example board"
# Only the program: the debug suite is built and run by the debug stage.
cmake --preset debug >/dev/null
cmake --build --preset debug --target brelvik
work=$(mktemp -d)
cp examples/board/brelvik1.cfg examples/board/brelvik2.cfg examples/board/activity.log "$work"
(cd "$work" && valgrind --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite \
  -q "$OLDPWD/build/debug/brelvik" activity.log)
cmp "$work/doors.txt" examples/board/doors.txt
cmp "$work/doors.ans" examples/board/doors.ans
rm -rf "$work"
