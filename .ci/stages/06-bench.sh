#!/usr/bin/env bash
# The benchmarks, once each on a small log: they work; no time is asserted.
# needs: libbenchmark-dev time
# build-deps: native
source "$(dirname "$0")/../lib.sh"

echo "== benchmarks, once each on a small log (they show they work; no time is asserted)"
cmake --preset bench >/dev/null
cmake --build --preset bench
BRELVIK_BENCH_MIB=1 build/bench/bench/scan_bench --benchmark_min_time=0.01
bench/compare.sh 1 1
