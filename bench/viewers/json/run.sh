#!/usr/bin/env bash
# JSON window benchmark (offscreen): a generated ~100 MB document with a 600,000-item root.
# Prints load, first child rows, details and search times and the longest main-loop stall,
# which should stay under 50 ms.
#   BUILD_DIR  build folder (default: build)   BENCH_INPUT  where the input goes (default: a temp dir)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
build="${BUILD_DIR:-$root/build}"
bench="$build/bench/viewers/json/viewers_json_bench"
[ -x "$bench" ] || { echo "build viewers_json_bench first" >&2; exit 1; }
input="${BENCH_INPUT:-$(mktemp -d)}"
mkdir -p "$input"
NORVALK_BENCH_INPUT="$input" QT_QPA_PLATFORM=offscreen "$bench" "$@"
