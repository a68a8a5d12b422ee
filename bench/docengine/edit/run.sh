#!/usr/bin/env bash
# A tree edit (a member added) plus the verified, staged save of a 100 MB JSON document against a
# plain write + fsync + rename of the same bytes, in one run; prints the ratio (goal: at most 3)
# and the peak resident size of one round of each (the 100 MB document itself included).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
build="$(cd "${BUILD_DIR:-$root/build}" && pwd)"
bench="$build/bench/docengine/edit/docengine_edit_bench"
[ -x "$bench" ] || { echo "build docengine_edit_bench first" >&2; exit 1; }
work="$(mktemp -d "$build/docengine-edit-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT
cd "$work"
"$bench" --benchmark_format=json --benchmark_min_time="${MIN_TIME:-2}" >"$work/out.json"
ours_kb=$(/usr/bin/time -f "%M" "$bench" --once edit 2>&1 >/dev/null | tail -1)
peer_kb=$(/usr/bin/time -f "%M" "$bench" --once plain 2>&1 >/dev/null | tail -1)
python3 - "$work/out.json" "$ours_kb" "$peer_kb" <<'PY'
import json, sys
runs = {b["name"]: b["real_time"] for b in json.load(open(sys.argv[1]))["benchmarks"]}
ours, peer = runs["EditAndVerifiedSave/real_time"], runs["PlainWriteFsyncRename/real_time"]
ours_mb, peer_mb = int(sys.argv[2]) / 1024, int(sys.argv[3]) / 1024
print(f"edit + verified save 100 MB: {ours:.1f} ms (peak {ours_mb:.0f} MB, the load included), "
      f"plain write+fsync+rename {peer:.1f} ms (peak {peer_mb:.0f} MB), ratio {ours / peer:.2f}")
PY
