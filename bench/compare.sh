#!/usr/bin/env bash
# Times the whole program against wc -l and grep -c 'DOOR #: ' on one generated log.
#   bench/compare.sh SIZE_MIB [RUNS]
# Runs are interleaved (program, wc, grep, program, ...) on a page-cached log; prints the
# median wall time of each, the program's ratios to the other two and its peak resident
# memory. Needs GNU time (/usr/bin/time, Debian package time).
set -euo pipefail
size=${1:?usage: bench/compare.sh SIZE_MIB [RUNS]}
runs=${2:-5}
here=$(cd "$(dirname "$0")/.." && pwd)
build=$here/build/bench
[[ -f $build/CMakeCache.txt ]] || cmake --preset bench >/dev/null
cmake --build --preset bench --target brelvik make_log >/dev/null
# A build for another machine runs under its emulator (empty for this machine's own).
mapfile -t emulator <"$build/emulator.txt"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
log=$work/activity.log
"${emulator[@]}" "$build/bench/make_log" "$size" 1 >"$log"
printf 'Bench BBS\r\n\r\ndoors.txt\r\ndoors.ans\r\n' >"$work/brelvik1.cfg"
for k in $(seq 1 80); do printf 'Door %d\r\n' "$k"; done >"$work/brelvik2.cfg"
cat "$log" >/dev/null  # into the page cache

# One timed run: prints "seconds peak_kib". Every command goes through GNU time, so all
# three carry the same small overhead.
timed() {
  local start=$EPOCHREALTIME
  # (not /dev/null: GNU grep stops at the first match when it sees its output goes there)
  /usr/bin/time -f '%M' -o "$work/time" "$@" >"$work/out" 2>&1 || true
  local end=$EPOCHREALTIME
  echo "$(awk -v a="$start" -v b="$end" 'BEGIN {printf "%.4f", b - a}') $(tail -n 1 "$work/time")"
}

declare -a program wc grep_ memory
for ((i = 0; i < runs; i++)); do
  read -r t m < <(cd "$work" && timed "${emulator[@]}" "$build/brelvik" activity.log)
  program+=("$t"); memory+=("$m")
  # A program that did not run (a foreign binary, a failure) is not timed as a fast one.
  [[ -s $work/doors.txt ]] || { echo "brelvik wrote no bulletin: $(cat "$work/out")" >&2; exit 1; }
  read -r t _ < <(timed wc -l "$log"); wc+=("$t")
  read -r t _ < <(timed grep -c 'DOOR #: ' "$log"); grep_+=("$t")
done

median() { printf '%s\n' "$@" | sort -g | awk '{v[NR]=$1} END {print (NR%2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }
p=$(median "${program[@]}"); w=$(median "${wc[@]}"); g=$(median "${grep_[@]}")
peak=$(printf '%s\n' "${memory[@]}" | sort -n | tail -n 1)
lines=$(wc -l <"$log")
echo "log: $size MiB, $lines lines, $runs runs each, medians"
printf 'brelvik        %7.4f s\n' "$p"
printf 'wc -l          %7.4f s   brelvik / wc   = %s\n' "$w" "$(awk -v a="$p" -v b="$w" 'BEGIN {printf (b > 0) ? "%.2f" : "n/a", (b > 0) ? a / b : 0}')"
printf "grep -c        %7.4f s   brelvik / grep = %s\n" "$g" "$(awk -v a="$p" -v b="$g" 'BEGIN {printf (b > 0) ? "%.2f" : "n/a", (b > 0) ? a / b : 0}')"
echo "brelvik peak resident memory: $peak KiB"
