#!/usr/bin/env bash
# The whole program's instructions under valgrind, every log shape, held to their budgets.
# needs: valgrind libbenchmark-dev
# build-deps: native
#
# Cachegrind counts the instructions of a whole run (settings, the scan, both bulletins)
# on a 16 MiB log of each shape make_log has, with the release build and the portable one,
# and compares each count with its line in bench/instruction-budgets.txt, found by build,
# kernel and shape: more than 3% over fails the stage and names the shape. A busy machine
# does not move these counts. A kernel with no line (another processor, another
# architecture) is skipped with a line that says so. The release build picks its kernel
# under valgrind as on any processor, and valgrind's has no AVX-512: there it runs AVX2.
#   BUDGET_WRITE=FILE   also writes the lines for today's counts to FILE (to commit them)
source "$(dirname "$0")/../lib.sh"

echo "== instructions of whole runs under valgrind, held to bench/instruction-budgets.txt"
budgets=bench/instruction-budgets.txt
size_mib=16
margin_percent=3
shapes="plain cr nul lfcr noconnect nulletter hashes hashnul bdigits lonecr empty"
cmake --preset release >/dev/null
cmake --build --preset release --target brelvik
cmake --preset portable >/dev/null
cmake --build --preset portable --target brelvik
cmake --preset bench >/dev/null
cmake --build --preset bench --target make_log cpu_features
tools=$PWD/build/bench/bench

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'Bench BBS\r\n\r\ndoors.txt\r\ndoors.ans\r\n' >"$work/brelvik1.cfg"
for k in $(seq 1 80); do printf 'Door %d\r\n' "$k"; done >"$work/brelvik2.cfg"

features=$(valgrind -q "$tools/cpu_features")
compiler=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' build/release/CMakeCache.txt)
compiler_version="$(basename "$compiler") $("$compiler" -dumpfullversion)"
today=$(date -u +%F)
echo "valgrind's processor: $features; compiler: $compiler_version"

# The kernel a run used, by the mask step its map was built with.
kernel_of() {
  local step
  step=$(grep -o -m 1 'MapLines<brelvik::kernels::(anonymous namespace)::[A-Za-z0-9]*>' "$1" |
    sed 's/.*:://; s/>$//')
  case $step in
    Avx512) echo avx512 ;;
    Avx2) echo avx2 ;;
    Sse2) echo sse2 ;;
    Neon) echo neon ;;
    Words) echo portable ;;
    *) echo "unknown($step)" ;;
  esac
}

over=()
skipped=0
written=()
printf '%-9s %-9s %-10s %13s %13s %7s %9s\n' build kernel shape instructions budget change '/plain'
for build in release portable; do
  plain=
  for shape in $shapes; do
    "$tools/make_log" "$size_mib" 1 "$shape" >"$work/shape.log"
    rm -f "$work/doors.txt" "$work/cachegrind.out"
    # Valgrind's notes and the program's own warnings (a log with no date) kept aside.
    (cd "$work" && valgrind -q --tool=cachegrind --cache-sim=no --log-file=valgrind.txt \
      --cachegrind-out-file=cachegrind.out "$OLDPWD/build/$build/brelvik" shape.log >/dev/null \
      2>brelvik.txt) || true
    if [[ ! -s $work/doors.txt ]]; then
      echo "the $build build wrote no bulletin for $shape:" >&2
      cat "$work/valgrind.txt" "$work/brelvik.txt" >&2
      exit 1
    fi
    count=$(sed -n 's/^summary: //p' "$work/cachegrind.out")
    kernel=$(kernel_of "$work/cachegrind.out")
    [[ $shape == plain ]] && plain=$count
    ratio=$(awk -v a="$count" -v b="${plain:-0}" 'BEGIN {printf (b > 0) ? "%.2f" : "n/a", (b > 0) ? a / b : 0}')
    written+=("$(printf '%-9s %-9s %-10s %12s  %s  %s  %s' "$build" "$kernel" "$shape" "$count" \
      "$today" "${compiler_version// /-}" "$features")")
    budget=$(awk -v b="$build" -v k="$kernel" -v s="$shape" \
      '!/^#/ && $1 == b && $2 == k && $3 == s {print $4; exit}' "$budgets")
    if [[ -z $budget ]]; then
      printf '%-9s %-9s %-10s %13s %13s   skipped: no budget for the %s kernel\n' "$build" \
        "$kernel" "$shape" "$count" - "$kernel"
      skipped=$((skipped + 1))
      continue
    fi
    change=$(awk -v a="$count" -v b="$budget" 'BEGIN {printf "%+.1f%%", (a - b) * 100 / b}')
    printf '%-9s %-9s %-10s %13s %13s %7s %9s\n' "$build" "$kernel" "$shape" "$count" "$budget" \
      "$change" "$ratio"
    if ((count * 100 > budget * (100 + margin_percent))); then
      over+=("$shape ($build, $kernel: $count instructions, $change over $budget)")
    fi
  done
done
if [[ -n ${BUDGET_WRITE:-} ]]; then
  printf '%s\n' "${written[@]}" >"$BUDGET_WRITE"
  echo "today's lines written to $BUDGET_WRITE"
fi
((skipped == 0)) || echo "$skipped counts skipped: their kernel has no budget in $budgets"
if ((${#over[@]})); then
  echo "more than ${margin_percent}% over budget:" >&2
  printf '  %s\n' "${over[@]}" >&2
  exit 1
fi
echo "every count with a budget within ${margin_percent}% of it"
