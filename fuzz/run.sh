#!/usr/bin/env bash
# Runs every fuzz target for SECONDS each (default 20), from its seeds, and fails on
# the first finding. The corpus grows in build/PRESET/corpus, never in the seeds.
#   fuzz/run.sh [SECONDS [PRESET]]     PRESET: fuzz (default) or fuzz-portable
set -euo pipefail
seconds=${1:-20}
preset=${2:-fuzz}
here=$(cd "$(dirname "$0")/.." && pwd)
build=$here/build/$preset
[[ -f $build/CMakeCache.txt ]] || cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" >/dev/null
for target in line_reader scan file_names whole_run; do
  corpus=$build/corpus/$target
  mkdir -p "$corpus" "$build/findings"
  echo "== $target, $seconds s"
  if ! (cd "$build/findings" &&
    "$build/fuzz/${target}_fuzz" -max_total_time="$seconds" -print_final_stats=1 \
      -artifact_prefix="$build/findings/" \
      -max_len=65536 "$corpus" "$here/fuzz/seeds/$target" 2>&1 |
      awk '/^kernels tested:/ { print; next } { last[++n % 12] = $0 }
           END { for (i = n - 11; i <= n; i++) if (i > 0) print last[i % 12] }'); then
    echo "$target: a finding, kept in $build/findings"
    exit 1
  fi
done
