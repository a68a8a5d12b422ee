#!/usr/bin/env bash
# A tree edit (a member added) plus the verified, staged save of a 100 MB JSON document against a
# plain write + fsync + rename of the same bytes, in one run; prints the ratio (goal: at most 3)
# and the peak resident size of one round of each (the 100 MB document itself included), and the
# time for an item added at the end of the document instead. The same for the 100 MB XML
# records file: its document element renamed, its last record renamed, and the text of the
# last record's name replaced, and an element added to the last record (the tree parsed again).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
build="$(cd "${BUILD_DIR:-$root/build}" && pwd)"
bench="$build/bench/tree/edit/docengine_edit_bench"
[ -x "$bench" ] || { echo "build docengine_edit_bench first" >&2; exit 1; }
work="$(mktemp -d "$build/docengine-edit-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT
cd "$work"
# The disk is shared: each figure is the median of several repetitions, taken in random order so
# that ours and the peer's meet the same spells of load.
"$bench" --benchmark_format=json --benchmark_min_time="${MIN_TIME:-1}" --benchmark_repetitions="${REPETITIONS:-5}" \
  --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true >"$work/out.json"
ours_kb=$(/usr/bin/time -f "%M" "$bench" --once edit 2>&1 >/dev/null | tail -1)
peer_kb=$(/usr/bin/time -f "%M" "$bench" --once plain 2>&1 >/dev/null | tail -1)
xml_kb=$(/usr/bin/time -f "%M" "$bench" --once xml 2>&1 >/dev/null | tail -1)
python3 - "$work/out.json" "$ours_kb" "$peer_kb" "$xml_kb" <<'PY'
import json, sys
runs = {b["run_name"]: b["real_time"] for b in json.load(open(sys.argv[1]))["benchmarks"]
        if b.get("aggregate_name") == "median"}
ours, peer = runs["EditAndVerifiedSave/first/real_time"], runs["PlainWriteFsyncRename/real_time"]
last = runs["EditAndVerifiedSave/last/real_time"]
ours_mb, peer_mb = int(sys.argv[2]) / 1024, int(sys.argv[3]) / 1024
print(f"edit + verified save 100 MB (medians): {ours:.1f} ms (peak {ours_mb:.0f} MB, the load included), "
      f"plain write+fsync+rename {peer:.1f} ms (peak {peer_mb:.0f} MB), ratio {ours / peer:.2f}")
print(f"  the same with an item added after the last one: {last:.1f} ms, ratio {last / peer:.2f}")
root, tail = runs["EditAndVerifiedSave/xmlroot/real_time"], runs["EditAndVerifiedSave/xmllast/real_time"]
print(f"XML: rename the document element + verified save 100 MB: {root:.1f} ms (peak {int(sys.argv[4]) / 1024:.0f} MB), "
      f"ratio {root / peer:.2f}; the last record renamed: {tail:.1f} ms, ratio {tail / peer:.2f}")
leaf = runs["EditAndVerifiedSave/xmlleaf/real_time"]
print(f"  a new text for the last record's name + verified save: {leaf:.1f} ms, ratio {leaf / peer:.2f}")
added = runs["EditAndVerifiedSave/xmladd/real_time"]
print(f"  an element added to the last record + verified save: {added:.1f} ms, ratio {added / peer:.2f}")
PY
