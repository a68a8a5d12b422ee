#!/usr/bin/env bash
# The staged save against a plain write + fsync + rename of the same bytes (1 MB and 100 MB),
# in one run; prints the staged save's time as a ratio of the plain one (goal: at most 1.3).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${BUILD_DIR:-$root/build}"
work="$(mktemp -d "$build/files-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT
cd "$work"
"$build/bench/files/files_staged_save_bench" --benchmark_format=json --benchmark_min_time=0.5 >"$work/out.json"
python3 - "$work/out.json" <<'PY'
import json, sys
runs = {b["name"]: b["real_time"] for b in json.load(open(sys.argv[1]))["benchmarks"]}
for size in ("1048576", "104857600"):
    ours, peer = runs[f"StagedSave/{size}/real_time"], runs[f"PlainWriteFsyncRename/{size}/real_time"]
    print(f"staged save {int(size) >> 20} MB: {ours:.2f} ms, plain {peer:.2f} ms, ratio {ours / peer:.2f}")
PY
