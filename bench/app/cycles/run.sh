#!/usr/bin/env bash
# A long session in one process, offscreen: for each window kind, cycles of open a generated
# 8 MB file, edit, save and close after a warm-up; prints per kind the resident memory and the
# thread count after the warm-up and after the cycles, and the growth, also as measured after
# malloc_trim(0) (growth that the trim takes away is freed memory the allocator held, the rest is
# memory still in use). The goal: a few MB at most over 100 cycles of each kind.
#   BUILD_DIR  build folder (default: build)
#   NORVALK_BENCH_CYCLES, NORVALK_BENCH_WARMUP, NORVALK_BENCH_MB  see DocumentCycles.cpp
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
build="${BUILD_DIR:-$root/build}"
bench="$build/bench/app/cycles/document_cycles_bench"
[ -x "$bench" ] || { echo "build document_cycles_bench first" >&2; exit 1; }
out="$(mktemp)"
trap 'rm -f "$out"' EXIT
QT_QPA_PLATFORM=offscreen "$bench" --benchmark_format=json --benchmark_out="$out" --benchmark_out_format=json "$@" >/dev/null
python3 - "$out" <<'PY'
import json, sys
runs = json.load(open(sys.argv[1]))["benchmarks"]
print(f"{'kind':8} {'cycles':>6} {'RSS warm':>9} {'after':>8} {'growth':>8} {'2nd half':>9} {'trimmed':>8} "
      f"{'peak':>8} {'threads':>9} {'ms/cycle':>9}")
for b in runs:
    kind = b["name"].split("/")[1]
    if b.get("error_occurred"):
        print(f"{kind:8} failed: {b.get('error_message', '')}")
        continue
    print(f"{kind:8} {b['cycles']:6.0f} {b['rss_warm_mb']:7.1f}MB {b['rss_after_mb']:6.1f}MB {b['growth_mb']:+6.1f}MB "
          f"{b['growth_second_half_mb']:+7.1f}MB {b['trimmed_growth_mb']:+6.1f}MB {b['rss_peak_mb']:6.1f}MB "
          f"{b['threads_warm']:4.0f}→{b['threads_after']:<4.0f} {b['ms_per_cycle']:9.0f}")
print("growth: resident memory after the cycles less after the warm-up; trimmed: the same after malloc_trim(0)")
PY
