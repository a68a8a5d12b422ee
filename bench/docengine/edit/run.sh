#!/usr/bin/env bash
# A tree edit plus the verified, staged save of a 100 MB JSON document against a plain
# write + fsync + rename of the same bytes, in one run; prints the ratio (goal: at most 3).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
build="$(cd "${BUILD_DIR:-$root/build}" && pwd)"
bench="$build/bench/docengine/edit/docengine_edit_bench"
[ -x "$bench" ] || { echo "build docengine_edit_bench first" >&2; exit 1; }
work="$(mktemp -d "$build/docengine-edit-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT
cd "$work"
"$bench" --benchmark_format=json --benchmark_min_time="${MIN_TIME:-2}" >"$work/out.json"
python3 - "$work/out.json" <<'PY'
import json, sys
runs = {b["name"]: b["real_time"] for b in json.load(open(sys.argv[1]))["benchmarks"]}
ours, peer = runs["EditAndVerifiedSave/real_time"], runs["PlainWriteFsyncRename/real_time"]
print(f"edit + verified save 100 MB: {ours:.1f} ms, plain write+fsync+rename {peer:.1f} ms, ratio {ours / peer:.2f}")
PY
