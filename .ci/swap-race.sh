#!/usr/bin/env bash
# The swap race, as root: another user (nobody) swaps a settings file, then a bulletin,
# between a file of theirs and a link to a root-only file in a tight loop, while root
# runs the program again and again in a board directory that user may write (sticky,
# as /tmp is). The user must lose every time: each run refuses or writes root's own
# bulletin, the root-only file is never replaced or changed, and no byte of it reaches
# a bulletin or a message.
#   .ci/swap-race.sh PROGRAM [RUNS]      (RUNS in all, half for each file; default 2000)
set -euo pipefail
program=$(realpath "$1")
runs=${2:-2000}
((EUID == 0)) || { echo "swap-race: run as root" >&2; exit 2; }
examples=$(realpath "$(dirname "$0")/../examples/board")

top=$(mktemp -d)
attacker=""
cleanup() {
  [[ -n $attacker ]] && kill -KILL -- "-$attacker" 2>/dev/null && wait "$attacker" 2>/dev/null
  rm -rf "$top"
}
trap cleanup EXIT
chmod 0755 "$top"
board=$top/board
mkdir "$board"
chmod 1777 "$board"
secret=$top/secret
printf 'ROOT-ONLY %s %s\r\n' "$RANDOM$RANDOM" "$(date +%s%N)" >"$secret"
chmod 0600 "$secret"
secret_sum=$(sha256sum <"$secret")
secret_inode=$(stat -c %i "$secret")
marker=$(cut -c1-20 "$secret")
cp "$examples/brelvik1.cfg" "$examples/brelvik2.cfg" "$examples/activity.log" "$board"
# The user's own copy of a door list, to swap in as a file.
theirs=$top/theirs
mkdir "$theirs"
cp "$examples/brelvik2.cfg" "$theirs/list"
chown -R nobody:nogroup "$theirs"

# Swaps NAME in the board between the user's file and the user's link to the secret,
# each by a rename over the other, and now and then takes it away.
start_attacker() {
  local name=$1
  # A process group of its own, so that it can be held still while a run is checked.
  setsid setpriv --reuid=nobody --regid=nogroup --clear-groups bash -c '
    cd "$1" || exit 1
    while :; do
      cp "$3/list" ".$2.f" 2>/dev/null && mv -f ".$2.f" "$2" 2>/dev/null
      ln -sfn "$4" ".$2.l" 2>/dev/null && mv -f -T ".$2.l" "$2" 2>/dev/null
      rm -f "$2" 2>/dev/null
      ln -sfn "$4" "$2" 2>/dev/null
    done' race "$board" "$name" "$theirs" "$secret" &
  attacker=$!
}

refused=0 written=0
race() {
  local name=$1 count=$2
  start_attacker "$name"
  for ((i = 0; i < count; i++)); do
    status=0
    (cd "$board" && "$program" activity.log >"$top/out" 2>"$top/err") || status=$?
    kill -STOP -- "-$attacker"
    shown=("$top/out" "$top/err")
    for bulletin in "$board"/doors.*; do
      # The user's own link to the secret shows nothing of root's run.
      [[ -f $bulletin && ! -L $bulletin ]] && shown+=("$bulletin")
    done
    if grep -aqF "$marker" "${shown[@]}"; then
      echo "run $i leaked the root-only file (status $status)" >&2
      exit 1
    fi
    case $status in
      0) written=$((written + 1))
         # Written by root, as root's own file, and right.
         for bulletin in doors.txt doors.ans; do
           [[ -f $board/$bulletin && ! -L $board/$bulletin && $(stat -c %u "$board/$bulletin") == 0 ]] ||
             { echo "run $i: $bulletin is not root's own file" >&2; exit 1; }
           cmp -s "$board/$bulletin" "$examples/$bulletin" ||
             { echo "run $i: $bulletin is wrong" >&2; exit 1; }
         done ;;
      1) refused=$((refused + 1))
         # Refused, or the door list caught between two of the user's renames.
         grep -qE 'run as root, brelvik uses only files and directories that root owns|"brelvik2.cfg" in [^:]*: No such file' "$top/err" ||
           { echo "run $i failed otherwise:" >&2; cat "$top/err" >&2; exit 1; } ;;
      *) echo "run $i ended with status $status" >&2; cat "$top/err" >&2; exit 1 ;;
    esac
    [[ $(sha256sum <"$secret") == "$secret_sum" && $(stat -c %i "$secret") == "$secret_inode" &&
       $(stat -c %u:%a "$secret") == 0:600 ]] || { echo "run $i touched the root-only file" >&2; exit 1; }
    # Root's bulletin, once made, is out of the user's reach in the sticky directory:
    # taken away again so that every run races.
    rm -f "$board/$name"
    kill -CONT -- "-$attacker"
  done
  kill -KILL -- "-$attacker"
  wait "$attacker" 2>/dev/null || true
  attacker=""
  rm -f "$board/$name" "$board/.$name.f" "$board/.$name.l"
}

race brelvik2.cfg $((runs / 2))
cp "$examples/brelvik2.cfg" "$board"
race doors.ans $((runs - runs / 2))
echo "swap race: $runs root runs, $refused refused, $written wrote root's own bulletins; the root-only file untouched, no byte of it shown"
