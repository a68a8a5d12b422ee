#!/usr/bin/env bash
# The file metadata service on a generated tree of 100,000 files (mixed suffixes), warmed once:
# the metadata read over every path on two threads against find printing size, time and inode
# (goal: at most 1.5 times find), then 2,000 icon tickets through the real pump, reporting the
# longest main-thread stall (goal: at most 50 ms) and tickets a second.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${BUILD_DIR:-$root/build}"
work="$(mktemp -d "$build/metadata-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT
tree="$work/tree"
suffixes=(txt json xml plist sqlite md png csv html gz tar.gz log)
for folder in $(seq 0 99); do
  mkdir -p "$tree/d$folder"
  (cd "$tree/d$folder" && for i in $(seq 0 999); do echo "f$i.${suffixes[$(( (folder + i) % ${#suffixes[@]} ))]}"; done | xargs touch)
done
find "$tree" -type f >"$work/list"
find "$tree" -type f -printf '%s %T@ %i\n' >/dev/null  # warm
export NORVALK_METADATA_LIST="$work/list" QT_QPA_PLATFORM=offscreen
# The machine is shared: the best of five runs, for ours and for the peer.
"$build/bench/metadata/metadata_bench" --benchmark_format=json --benchmark_filter=ReadSourceTree \
  --benchmark_min_time=0.5 --benchmark_repetitions=5 >"$work/read.json"
"$build/bench/metadata/metadata_bench" --benchmark_format=json --benchmark_filter=PumpTickets >"$work/pump.json"
python3 - "$work/read.json" "$tree" "$work/pump.json" <<'PY'
import json, subprocess, sys, time
reads = [b["real_time"] for b in json.load(open(sys.argv[1]))["benchmarks"] if b.get("run_type") == "iteration"]
runs = {b["name"]: b for b in json.load(open(sys.argv[3]))["benchmarks"]}
best = None
for _ in range(5):
    start = time.perf_counter()
    subprocess.run(["find", sys.argv[2], "-type", "f", "-printf", "%s %T@ %i\n"], stdout=subprocess.DEVNULL, check=True)
    elapsed = (time.perf_counter() - start) * 1000
    best = elapsed if best is None else min(best, elapsed)
ours = min(reads)
print(f"metadata read, 100,000 files on two threads: {ours:.1f} ms, find {best:.1f} ms, ratio {ours / best:.2f} (goal 1.5)")
pump = runs["PumpTickets/iterations:1/real_time"]
print(f"pump, 2,000 icon tickets: longest main-thread stall {pump['longest_stall_ms']:.0f} ms (goal 50), "
      f"{pump['tickets_per_second']:.1f} tickets a second")
PY
