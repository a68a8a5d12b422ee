#!/usr/bin/env bash
# A table of 1,000,000 flat rows filled in 64-row batches, against Qt's item model filled the
# same way; then a collapse and re-expand of a 100,000-row branch. Prints our time per batch as a
# ratio of the peer's, and the memory per row.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
build="${BUILD_DIR:-$root/build}"
bench="$build/bench/controls/table/controls_table_bench"
out="$(mktemp)"
trap 'rm -f "$out"' EXIT
QT_QPA_PLATFORM=offscreen "$bench" --benchmark_format=json --benchmark_out="$out" --benchmark_out_format=json >/dev/null
python3 - "$out" <<'PY'
import json, sys
runs = {b["name"]: b for b in json.load(open(sys.argv[1]))["benchmarks"]}
def get(prefix):
    for name, b in runs.items():
        if name.startswith(prefix):
            return b
    return None
ours, peer = get("BM_TableFillInBatches"), get("BM_StandardModelFillInBatches")
for label, b in (("table", ours), ("QStandardItemModel", peer)):
    print(f"{label:20s} {b['seconds_per_batch'] * 1e6:8.2f} us per 64-row batch, {b['bytes_per_row']:7.1f} bytes per row")
print(f"ratio (table / peer): {ours['seconds_per_batch'] / peer['seconds_per_batch']:.2f}")
branch = get("BM_TableCollapseExpandBranch")
print(f"collapse + re-expand of a 100,000-row branch in 1,000,000 rows: {branch['real_time']:.1f} {branch['time_unit']}")
PY
