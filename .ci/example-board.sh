#!/usr/bin/env bash
# The example board gives the committed bulletins (examples/board/doors.txt and
# doors.ans beside this script), byte for byte. Used by the CI stages, .ci/fresh-debian
# and the autopkgtest, so that each says it the same way.
#   example-board.sh [-i INPUTS] COMMAND...
#       copies INPUTS' brelvik1.cfg, brelvik2.cfg and activity.log (default: the
#       committed example board) to a temporary directory, runs COMMAND activity.log
#       there and compares the two bulletins it writes. COMMAND is the program, or a
#       wrapper and the program (valgrind ..., an emulator), by absolute paths: it runs
#       in that directory.
#   example-board.sh -c DIR
#       compares the bulletins in DIR, written already, e.g. by a README's commands.
# On a difference it names the file and the first differing byte, and keeps the
# bulletins written to look at.
set -euo pipefail
committed=$(cd "$(dirname "${BASH_SOURCE[0]}")/../examples/board" && pwd)

usage() {
  echo "usage: example-board.sh [-i INPUTS] COMMAND... | example-board.sh -c DIR" >&2
  exit 2
}

# same_bulletins DIR HOW: DIR's bulletins are the committed ones; HOW says where they
# came from ("written by ...").
same_bulletins() {
  local dir=$1 how=$2 file status=0
  for file in doors.txt doors.ans; do
    if [[ ! -f $dir/$file ]]; then
      echo "example board: no $dir/$file ($how)" >&2
      status=1
    elif ! cmp "$dir/$file" "$committed/$file" >&2; then
      echo "example board: $dir/$file ($how) is not the committed $committed/$file" >&2
      status=1
    fi
  done
  ((status == 0)) || return 1
  echo "example board: the committed bulletins, $how"
}

inputs=$committed
case ${1:-} in
  -c)
    (($# == 2)) || usage
    same_bulletins "$2" "found in $2"
    exit
    ;;
  -i)
    (($# >= 3)) || usage
    inputs=$2
    shift 2
    ;;
  -*|"") usage ;;
esac

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$inputs/brelvik1.cfg" "$inputs/brelvik2.cfg" "$inputs/activity.log" "$work"
status=0
(cd "$work" && "$@" activity.log >"$work/progress.txt") || status=$?
if ((status)); then
  cat "$work/progress.txt"
  echo "example board: $* activity.log failed (exit status $status)" >&2
  exit 1
fi
rm "$work/progress.txt"
if ! same_bulletins "$work" "written by $* activity.log"; then
  trap - EXIT
  echo "example board: what that run wrote is kept in $work" >&2
  exit 1
fi
