#!/usr/bin/env bash
# Runs the preference benchmarks and prints each call's time as a ratio of its bare peer.
set -euo pipefail
build="${BUILD_DIR:-build}"
out="$(mktemp)"
trap 'rm -f "$out"' EXIT
# The debug log mirrors every line to standard error; keep it off the report.
"$build/bench/prefs/prefs_bench" --benchmark_format=csv 2>/dev/null >"$out"
grep -E '^"?BM_' "$out" | tr -d '"' | awk -F, '
  { t[$1] = $4 }
  END {
    printf "debug-log line: %.0f ns (%.2fx a locked prepend)\n", t["BM_DebugLogLine"], t["BM_DebugLogLine"] / t["BM_PeerLockedPrepend"]
    printf "typed write:    %.0f ns (%.2fx one atomic file replacement)\n", t["BM_TypedWrite"], t["BM_TypedWrite"] / t["BM_PeerAtomicReplace"]
    printf "typed read:     %.0f ns\n", t["BM_TypedRead"]
  }'
