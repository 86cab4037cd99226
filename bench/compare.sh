#!/usr/bin/env bash
# Times the whole program on the five shapes of log that old boards leave, beside wc -l
# and the floor of reading the file at all, in one run:
#   bench/compare.sh SIZE_MIB [RUNS]          SHAPES="crlf cr" bench/compare.sh ... for fewer
# Each shape gets its own SIZE_MIB log (make_log SIZE 1 SHAPE) in the page cache. Runs
# are interleaved (every shape with this build's kernels, every shape with the portable
# preset's, wc -l, the read() floor; again), RUNS times each (default 5); it prints the
# medians as a table and a chart, then the scan alone per kernel set (scan_bench, 16 MiB
# logs in memory). Needs GNU time (/usr/bin/time, Debian package time).
set -euo pipefail
size=${1:?usage: bench/compare.sh SIZE_MIB [RUNS]}
runs=${2:-5}
shapes=(${SHAPES:-crlf cr nul lfcr noconnect})
here=$(cd "$(dirname "$0")/.." && pwd)
build=$here/build/bench
portable=$here/build/portable
[[ -f $build/CMakeCache.txt ]] || cmake --preset bench >/dev/null
cmake --build --preset bench --target brelvik make_log read_floor scan_bench >/dev/null
[[ -f $portable/CMakeCache.txt ]] || cmake --preset portable >/dev/null
cmake --build --preset portable --target brelvik >/dev/null
# A build for another machine runs under its emulator (empty for this machine's own).
mapfile -t emulator <"$build/emulator.txt"
mapfile -t portable_emulator <"$portable/emulator.txt"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for shape in "${shapes[@]}"; do
  mkdir "$work/$shape"
  "${emulator[@]}" "$build/bench/make_log" "$size" 1 "$shape" >"$work/$shape/activity.log"
  printf 'Bench BBS\r\n\r\ndoors.txt\r\ndoors.ans\r\n' >"$work/$shape/brelvik1.cfg"
  for k in $(seq 1 80); do printf 'Door %d\r\n' "$k"; done >"$work/$shape/brelvik2.cfg"
  cat "$work/$shape/activity.log" >/dev/null  # into the page cache
done
plain=$work/${shapes[0]}/activity.log
bytes=$(stat -c %s "$plain")

# One timed run: prints "seconds peak_kib". Every command goes through GNU time, so all
# carry the same small overhead; output goes to a file, not /dev/null (GNU grep and
# others stop early when they see their output goes nowhere).
timed() {
  local start=$EPOCHREALTIME
  /usr/bin/time -f '%M' -o "$work/time" "$@" >"$work/out" 2>&1 || true
  local end=$EPOCHREALTIME
  echo "$(awk -v a="$start" -v b="$end" 'BEGIN {printf "%.4f", b - a}') $(tail -n 1 "$work/time")"
}

declare -A times peak
note() {  # note NAME SECONDS KIB
  times[$1]+="$2 "
  [[ -z ${peak[$1]:-} || $3 -gt ${peak[$1]} ]] && peak[$1]=$3
  return 0
}
# A program that did not run (a foreign binary, a failure) is not timed as a fast one.
wrote() { [[ -s $1/doors.txt ]] || { echo "brelvik wrote no bulletin: $(cat "$work/out")" >&2; exit 1; }; }
best=$(cd "$work" && "${emulator[@]}" "$build/bench/scan_bench" --benchmark_list_tests 2>/dev/null |
  sed -n 's|^Scan/\([^/]*\)/.*|\1|p' | tail -n 1)
for ((i = 0; i < runs; i++)); do
  for shape in "${shapes[@]}"; do
    rm -f "$work/$shape/doors.txt"
    read -r t m < <(cd "$work/$shape" && timed "${emulator[@]}" "$build/brelvik" activity.log)
    wrote "$work/$shape"
    note "$best $shape" "$t" "$m"
    rm -f "$work/$shape/doors.txt"
    read -r t m < <(cd "$work/$shape" && timed "${portable_emulator[@]}" "$portable/brelvik" activity.log)
    wrote "$work/$shape"
    note "portable $shape" "$t" "$m"
  done
  read -r t m < <(timed wc -l "$plain"); note "wc -l" "$t" "$m"
  read -r t m < <(timed "${emulator[@]}" "$build/bench/read_floor" "$plain"); note "read()" "$t" "$m"
done

median() { printf '%s\n' $1 | sort -g | awk '{v[NR]=$1} END {print (NR%2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }
declare -A med
for name in "${!times[@]}"; do med[$name]=$(median "${times[$name]}"); done
wc=${med[wc -l]}
gbs() { awk -v b="$bytes" -v t="$1" 'BEGIN {printf "%.2f", (t > 0) ? b / t / 1e9 : 0}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf (b > 0) ? "%.2f" : "n/a", (b > 0) ? a / b : 0}'; }

echo "log: $size MiB a shape ($bytes bytes of ${shapes[0]}), $runs runs each, medians, page-cached"
printf '%-26s %8s %7s %8s %10s %9s\n' "" seconds GB/s "/ wc -l" "/ ${shapes[0]}" "peak KiB"
printf '%-26s %8.4f %7s %8s %10s %9s\n' "read() floor" "${med[read()]}" "$(gbs "${med[read()]}")" \
  "$(ratio "${med[read()]}" "$wc")" "" "${peak[read()]}"
printf '%-26s %8.4f %7s %8s %10s %9s\n' "wc -l (${shapes[0]})" "$wc" "$(gbs "$wc")" 1.00 "" "${peak[wc -l]}"
for kernels in "$best" portable; do
  first=${med[$kernels ${shapes[0]}]}
  for shape in "${shapes[@]}"; do
    t=${med[$kernels $shape]}
    printf '%-26s %8.4f %7s %8s %10s %9s\n' "brelvik $kernels $shape" "$t" "$(gbs "$t")" \
      "$(ratio "$t" "$wc")" "$(ratio "$t" "$first")" "${peak[$kernels $shape]}"
  done
done

echo
echo "whole run, GB/s of log (# = 0.1 GB/s)"
for shape in "${shapes[@]}"; do
  for kernels in "$best" portable; do
    rate=$(gbs "${med[$kernels $shape]}")
    printf '%-10s %-9s %6s  %s\n' "$shape" "$kernels" "$rate" "$(awk -v r="$rate" 'BEGIN {n = int(r * 10 + 0.5); s = ""; for (i = 0; i < n; i++) s = s "#"; print s}')"
  done
done
printf '%-10s %-9s %6s  %s\n' "${shapes[0]}" "wc -l" "$(gbs "$wc")" "$(awk -v r="$(gbs "$wc")" 'BEGIN {n = int(r * 10 + 0.5); s = ""; for (i = 0; i < n; i++) s = s "#"; print s}')"

echo
echo "the scan alone, in memory (scan_bench, 16 MiB logs), GB/s (# = 0.25 GB/s)"
filter="^Scan/.*/($(IFS='|'; echo "${shapes[*]}"))\$"
(cd "$work" && BRELVIK_BENCH_MIB=${BRELVIK_BENCH_MIB:-16} "${emulator[@]}" "$build/bench/scan_bench" --benchmark_filter="$filter" \
  --benchmark_format=csv 2>/dev/null) |
  awk -F, '/^"Scan\// {split($1, n, "/"); sub(/"$/, "", n[3]); rate = $6 / 1e9;
    bar = ""; for (i = 0; i < int(rate * 4 + 0.5); i++) bar = bar "#";
    printf "%-10s %-9s %6.2f  %s\n", n[3], n[2], rate, bar}'
