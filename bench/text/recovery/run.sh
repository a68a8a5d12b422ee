#!/usr/bin/env bash
# Runs the text-recovery benchmarks: a 30 MiB record written new and replacing, each as a ratio
# of the staged save of the same bytes in the same folder; a tick's main-thread work with ten
# editors (one of 30 MiB, changed); a scan of 100 records of 1 MiB.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
build="${BUILD_DIR:-$root/build}"
bin="$build/bench/text/recovery/text_recovery_bench"
[ -x "$bin" ] || { echo "text_recovery_bench not built (needs libbenchmark-dev)"; exit 0; }
work="$(mktemp -d "$build/recovery-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT
NORVALK_BENCH_DIR="$work" "$bin" --benchmark_format=csv --benchmark_repetitions=3 \
    --benchmark_report_aggregates_only=true 2>/dev/null |
  awk -F, '
    $1 ~ /_median"?$/ { name = $1; gsub(/"/, "", name); sub(/\/.*$/, "", name); t[name] = $3 }
    END {
      ours = t["BM_RecordWriteNew"]; peer = t["BM_StagedSaveNew"]
      if (peer > 0) printf "record write new      ours %8.2f ms  staged save %8.2f ms  ratio %.2f (goal <= 2)\n", ours, peer, ours / peer
      ours = t["BM_RecordWriteReplace"]; peer = t["BM_StagedSaveReplace"]
      if (peer > 0) printf "record write replace  ours %8.2f ms  staged save %8.2f ms  ratio %.2f (goal <= 3)\n", ours, peer, ours / peer
      printf "tick, 10 editors, one 30 MiB changed: %.3f ms median (goal <= 10)\n", t["BM_TickMainThread"]
      printf "scan of 100 records of 1 MiB: %.2f ms\n", t["BM_Scan100Records1MiB"]
    }'
