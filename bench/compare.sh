#!/usr/bin/env bash
# Times the whole program on a generated log of each shape, beside the floor of reading
# the file at all (read(2) and nothing else) and wc -l on the same file.
#   bench/compare.sh SIZE_MIB [RUNS [SHAPES]]     SHAPES default: every shape make_log has
# The program is timed twice: built with the processor's best kernels (the bench preset)
# and with the portable ones alone (the portable preset); BRELVIK_BEST and
# BRELVIK_PORTABLE name other builds of each to time instead. Each log is written afresh
# before every round of its timings (the page cache reads a file written long ago more
# slowly than a new one, which would skew the ratios), the rounds interleaved across the
# shapes, and medians printed with the ratios the targets name and the peak resident
# memory; then the scan alone in memory with every kernel (scan_bench), as a chart of
# throughput per shape and kernel. Needs GNU time (/usr/bin/time).
set -euo pipefail
size=${1:?usage: bench/compare.sh SIZE_MIB [RUNS [SHAPES]]}
runs=${2:-5}
shapes=${3:-plain cr nul lfcr noconnect nulletter hashes hashnul bdigits lonecr empty}
here=$(cd "$(dirname "$0")/.." && pwd)
for preset in bench portable; do
  [[ -f $here/build/$preset/CMakeCache.txt ]] || cmake --preset "$preset" -S "$here" >/dev/null
done
# Other builds named: the tools as they stand, this tree not rebuilt under them.
if [[ -z ${BRELVIK_BEST:-}${BRELVIK_PORTABLE:-} ]]; then
  (cd "$here" && cmake --build --preset bench --target brelvik make_log read_floor scan_bench >/dev/null &&
    cmake --build --preset portable --target brelvik >/dev/null)
fi
best=${BRELVIK_BEST:-$here/build/bench/brelvik}
portable=${BRELVIK_PORTABLE:-$here/build/portable/brelvik}
tools=$here/build/bench/bench
# A build for another machine runs under its emulator (empty for this machine's own).
mapfile -t emulator <"$here/build/bench/emulator.txt"
mapfile -t portable_emulator <"$here/build/portable/emulator.txt"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'Bench BBS\r\n\r\ndoors.txt\r\ndoors.ans\r\n' >"$work/brelvik1.cfg"
for k in $(seq 1 80); do printf 'Door %d\r\n' "$k"; done >"$work/brelvik2.cfg"

# One timed run: prints "seconds peak_kib". Every command goes through GNU time, so all
# carry the same small overhead.
timed() {
  local start=$EPOCHREALTIME
  (cd "$work" && /usr/bin/time -f '%M' -o "$work/time" "$@" >"$work/out" 2>&1) || true
  local end=$EPOCHREALTIME
  echo "$(awk -v a="$start" -v b="$end" 'BEGIN {printf "%.4f", b - a}') $(tail -n 1 "$work/time")"
}
median() { printf '%s\n' "$@" | sort -g | awk '{v[NR]=$1} END {print (NR%2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf (b > 0) ? "%.2f" : "n/a", (b > 0) ? a / b : 0}'; }

echo "log: $size MiB of each shape (make_log SIZE 1 SHAPE), $runs runs each, medians in seconds"
# The rounds interleaved across shapes: a machine whose load changes meanwhile slows
# every shape alike.
declare -A times
for ((i = 0; i < runs; i++)); do
  for shape in $shapes; do
    log=${shape:0:8}.log
    "${emulator[@]}" "$tools/make_log" "$size" 1 "$shape" >"$work/$log"  # afresh, in the page cache
    rm -f "$work/doors.txt"
    read -r t k < <(timed "${emulator[@]}" "$best" "$log"); times[$shape.b]+=" $t"; times[$shape.m]+=" $k"
    # A program that did not run (a foreign binary, a failure) is not timed as a fast one.
    [[ -s $work/doors.txt ]] || { echo "brelvik wrote no bulletin: $(cat "$work/out")" >&2; exit 1; }
    read -r t k < <(timed "${portable_emulator[@]}" "$portable" "$log")
    times[$shape.p]+=" $t"; times[$shape.m]+=" $k"
    read -r t _ < <(timed "${emulator[@]}" "$tools/read_floor" "$log"); times[$shape.r]+=" $t"
    read -r t _ < <(timed wc -l "$log"); times[$shape.w]+=" $t"
    rm -f "$work/$log"
  done
done
printf '%-10s %8s %9s %8s %8s %10s %12s %12s %14s %8s\n' shape brelvik portable 'read()' 'wc -l' \
  'brelvik/wc' 'portable/wc' 'shape/plain' 'portable/plain' 'peak KiB'
plain_time=
plain_portable=
for shape in $shapes; do
  # shellcheck disable=SC2086 # the lists are words
  tb=$(median ${times[$shape.b]}) tp=$(median ${times[$shape.p]}) tr=$(median ${times[$shape.r]})
  # shellcheck disable=SC2086
  tw=$(median ${times[$shape.w]}) peak=$(printf '%s\n' ${times[$shape.m]} | sort -n | tail -n 1)
  [[ $shape == plain ]] && plain_time=$tb plain_portable=$tp
  printf '%-10s %8.3f %9.3f %8.3f %8.3f %10s %12s %12s %14s %8s\n' "$shape" "$tb" "$tp" "$tr" "$tw" \
    "$(ratio "$tb" "$tw")" "$(ratio "$tp" "$tw")" "$(ratio "$tb" "${plain_time:-0}")" \
    "$(ratio "$tp" "${plain_portable:-0}")" "$peak"
done

# The scan alone, in memory, with each kernel: GB/s per shape, as bars (of this tree's
# build, so not for other builds timed above).
[[ -z ${BRELVIK_BEST:-}${BRELVIK_PORTABLE:-} ]] || exit 0
mib=$((size < 64 ? size : 64))
BRELVIK_BENCH_MIB=$mib "${emulator[@]}" "$tools/scan_bench" --benchmark_filter='^Scan/' --benchmark_format=csv \
  --benchmark_min_time=0.2 --benchmark_repetitions=5 --benchmark_report_aggregates_only=true 2>/dev/null |
  awk -F, -v shapes="$shapes" -v mib="$mib" '
  /_median"/ { gsub(/"|_median/, "", $1); split($1, name, "/"); rate[name[2] "/" name[3]] = $6 / 1e9
           if (!(name[3] in seen)) { seen[name[3]] = 1; kernels[++nk] = name[3] }
           if (rate[name[2] "/" name[3]] > top) top = rate[name[2] "/" name[3]] }
  END {
    printf "\nthe scan alone, %d MiB in memory, medians in GB/s (each # %.2f GB/s)\n", mib, top / 40
    n = split(shapes, list, " ")
    for (s = 1; s <= n; s++) for (k = 1; k <= nk; k++) {
      key = list[s] "/" kernels[k]; if (!(key in rate)) continue
      bar = ""; for (i = 0; i < rate[key] / top * 40; i++) bar = bar "#"
      printf "%-10s %-9s %5.1f %s\n", (k == 1 ? list[s] : ""), kernels[k], rate[key], bar
    }
  }'
