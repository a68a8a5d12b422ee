#!/usr/bin/env bash
# A 1 GB JSON document opened, one value changed after a pause and saved, offscreen
# (first_edit_bench): this build against OLD (another build's folder), taking turns at going
# first, pinned to the same cores, each run on a fresh copy of the file in the page cache;
# medians of the rounds, each step until idle, and open + edit + save.
#   OLD     another build's folder     ROUNDS  rounds (default 3)       PAUSE  ms before the edit (default 3000)
#   CORES   taskset's core list (default 0-4)   INPUTS  where the input goes (default: a temp dir)   MB  its size (default 1000)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
build="${BUILD_DIR:-$root/build}"
ours="$build/bench/app/firstedit/first_edit_bench"
old="${OLD:+$OLD/bench/app/firstedit/first_edit_bench}"
[ -x "$ours" ] || { echo "build first_edit_bench first" >&2; exit 1; }
[ -z "$old" ] || [ -x "$old" ] || { echo "no $old" >&2; exit 1; }
inputs="${INPUTS:-$(mktemp -d "${TMPDIR:-/tmp}/norvalk-first-edit.XXXXXX")}"
mb="${MB:-1000}"
source="$inputs/first-${mb}mb.json"
run="$inputs/run.json"
if [ ! -f "$source" ]; then
  # The records of the large-open bench, after a first member for the edit to change.
  python3 - "$root/bench/app" "$source" "$mb" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
import large_open
large_open.make_json(sys.argv[2], int(sys.argv[3]) * 1000 * 1000, head='{"first": "v", "items": [', tail="\n]}\n")
PY
fi
results="$inputs/results.txt"
: >"$results"
for round in $(seq "${ROUNDS:-3}"); do
  order=(ours old)
  [ $((round % 2)) = 0 ] && order=(old ours)
  for name in "${order[@]}"; do
    program="$ours"
    [ "$name" = old ] && program="$old"
    [ -n "$program" ] || continue
    cp "$source" "$run"
    cat "$run" >/dev/null
    line=$(QT_QPA_PLATFORM=offscreen taskset -c "${CORES:-0-4}" "$program" "$run" "${PAUSE:-3000}" 2>/dev/null) || true
    echo "$name $line" >>"$results"
  done
done
rm -f "$run"
python3 - "$results" <<'PY'
import json, statistics, sys
runs = {}
for line in open(sys.argv[1]):
    name, figures = line.split(" ", 1)
    figures = json.loads(figures)
    if figures["failure"]:
        sys.exit(f"{name}: {figures['failure']}")
    runs.setdefault(name, []).append(figures)
steps = ("open_idle", "edit", "edit_idle", "save_idle", "open_rss", "edit_rss")
print(f"{'':6}" + "".join(f"{s:>11}" for s in steps) + f"{'total':>11}   (seconds; resident sets in GB; medians of {len(runs['ours'])})")
medians = {}
for name, rs in runs.items():
    medians[name] = {s: statistics.median(r[s] for r in rs) for s in steps}
    medians[name]["total"] = statistics.median(r["open_idle"] + r["edit_idle"] + r["save_idle"] for r in rs)
    print(f"{name:6}" + "".join(f"{medians[name][s]:11.3f}" for s in steps + ('total',)) +
          f"   edit_rss / open_rss {statistics.median(r['edit_rss'] / r['open_rss'] for r in rs):.2f}")
if "old" in medians:
    print(f"{'ratio':6}" + "".join(f"{medians['ours'][s] / medians['old'][s]:11.2f}" for s in steps + ('total',)))
PY
