#!/usr/bin/env bash
# The hex editor on a generated 16 KiB and 100 MB file, with its peers in the same run:
# sha256sum for the open, cp + sync for the one-byte save, a plain copy of the buffer for an
# append or a delete. 100 MB is 10^8 bytes, below the grid's limit, so appends are possible.
# Runs of 100 edits at the start and end of a 100 MiB buffer, on the document and in the grid,
# with the page read after them; the plain copy is what each edit once cost.
# Prints each figure against its goal.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${BUILD_DIR:-$root/build}"
work="$(mktemp -d "$build/dataeditor-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT
head -c 16384 /dev/urandom >"$work/small.bin"
head -c 100000000 /dev/urandom >"$work/large.bin"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
mkdir -p "$HOME"
BENCH_SMALL="$work/small.bin" BENCH_LARGE="$work/large.bin" QT_QPA_PLATFORM=offscreen \
  "$build/bench/dataeditor/dataeditor_bench" --benchmark_format=json >"$work/out.json"
python3 - "$work" <<'PY'
import json, subprocess, sys, time
work = sys.argv[1]
def best(cmd, runs=5):
    times = []
    for _ in range(runs):
        t = time.perf_counter(); subprocess.run(cmd, shell=True, check=True, stdout=subprocess.DEVNULL)
        times.append((time.perf_counter() - t) * 1000)
    return min(times)
large = f"{work}/large.bin"
sha = best(f"sha256sum {large}")
cpsync = best(f"cp {large} {work}/copy.bin && sync {work}/copy.bin")
data = json.load(open(f"{work}/out.json"))["benchmarks"]
runs = {b["name"]: b for b in data}
t = lambda name: runs[name]["real_time"]
print(f"open 100 MB: {t('WorkerOpen/real_time'):.1f} ms, sha256sum {sha:.1f} ms, ratio {t('WorkerOpen/real_time')/sha:.2f} (goal <= 0.8)")
print(f"first page: 16 KiB {t('FirstPage/0/real_time'):.2f} ms, 100 MB {t('FirstPage/1/real_time'):.2f} ms (goal <= 20, within 2 of each other)")
print(f"page step: {t('PageStep/real_time'):.2f} ms (goal <= 10)")
print(f"overwrite: 16 KiB {t('Overwrite/0/real_time'):.3f} ms, 100 MB {t('Overwrite/1/real_time'):.3f} ms (goal <= 2)")
copy = t('PlainCopy/real_time')
for name in ("Append", "Delete"):
    ours = t(f"{name}/iterations:8/real_time")
    print(f"{name.lower()} at 100 MB: {ours:.1f} ms, plain copy {copy:.1f} ms, ratio {ours/copy:.2f} (goal <= 1.3)")
for arg, what in ((0, "100 deletes at the start"), (1, "100 inserts at the start (deletes undone)"), (2, "100 appends at the end")):
    doc = t(f"HundredDocumentEdits/{arg}/iterations:3/real_time")
    grid = runs[f"HundredEditsThenPage/{arg}/iterations:3/real_time"]
    print(f"{what} of 100 MiB: document {doc:.3f} ms, grid with its page redrawn after each {grid['edits_ms']:.1f} ms, "
          f"page read after them {grid['page_ms']:.2f} ms; plain copy of the buffer {copy:.1f} ms")
save = t('WorkerSaveOneByteChanged/iterations:5/real_time')
print(f"save, one byte changed: {save:.1f} ms, cp + sync {cpsync:.1f} ms, ratio {save/cpsync:.2f} (goal <= 2); sha256sum {sha:.1f} ms")
w = runs["WindowStalls/iterations:2/real_time"]
print(f"longest main-thread stall: open {w['open_stall_ms']:.1f} ms, save {w['save_stall_ms']:.1f} ms (goal <= 50)")
PY
