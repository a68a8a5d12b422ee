#!/usr/bin/env bash
# Runs the text benchmarks and prints each of our times as a ratio of its peer's
# (decode + line endings against iconv on the same bytes; a save against write + fsync + rename).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${BUILD_DIR:-$root/build}"
bin="$build/bench/text/text_bench"
[ -x "$bin" ] || { echo "text_bench not built (needs libbenchmark-dev)"; exit 0; }
work="$(mktemp -d "$build/text-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT
NORVALK_BENCH_DIR="$work" "$bin" --benchmark_format=csv --benchmark_repetitions=5 \
    --benchmark_report_aggregates_only=true 2>/dev/null |
  awk -F, '
    $1 ~ /_median"?$/ { name = $1; gsub(/"/, "", name); sub(/_median$/, "", name); t[name] = $3 }
    END {
      split("UTF-8 UTF-16LE Windows-1252", label, " ")
      for (i = 0; i < 3; i++) {
        ours = t["BM_Decode/" i]; peer = t["BM_Iconv/" i]
        if (peer > 0) printf "decode %-13s ours %8.2f ms  iconv %8.2f ms  ratio %.2f (goal <= 1.5)\n", label[i + 1], ours, peer, ours / peer
      }
      ours = t["BM_Save/real_time"]; peer = t["BM_PlainWriteFsyncRename/real_time"]
      if (peer > 0) printf "save   30 MiB        ours %8.2f ms  plain %8.2f ms  ratio %.2f (goal <= 1.5)\n", ours, peer, ours / peer
    }'
