#!/usr/bin/env bash
# Runs the text editor benchmark on a generated 30 MiB, ~1M-line file and prints our figures as
# ratios of the peers': a bare QPlainTextEdit opening the same file, and write + fsync + rename;
# then the view's document alone, a block a line and many lines a block.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
build="${BUILD_DIR:-$root/build}"
bin="$build/bench/text/editor/text_editor_bench"
[ -x "$bin" ] || { echo "text_editor_bench not built (needs libbenchmark-dev)"; exit 0; }
work="$(mktemp -d "$build/text-editor-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/run" && chmod 700 "$work/run"
# ~1M lines of 30 bytes, some with accents, 30 MiB in all.
python3 - "$work/input.txt" <<'PY'
import sys
line = "The quick brown fox jumps été\n".encode()
count = (30 * 1024 * 1024) // len(line)
with open(sys.argv[1], "wb") as out:
    out.write(line * count)
PY
HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local" XDG_RUNTIME_DIR="$work/run" \
NORVALK_BENCH_FILE="$work/input.txt" QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" \
  "$bin" --benchmark_format=json 2>/dev/null > "$work/out.json"
python3 - "$work/out.json" <<'PY'
import json, sys
runs = {b["name"].split("/")[0]: b for b in json.load(open(sys.argv[1]))["benchmarks"]}
peer, ours, plain = runs["BM_PeerOpen"], runs["BM_EditorOpenTypeSave"], runs["BM_PlainWriteFsyncRename"]
def line(label, a, b, goal):
    print(f"{label:<28} ours {a:9.1f} ms  peer {b:9.1f} ms  ratio {a / b:5.2f} (goal {goal})")
line("first paint", ours["first_paint_ms"], peer["first_paint_ms"], "<= 1.10")
line("longest main-thread stall", ours["longest_stall_ms"], peer["longest_stall_ms"], "<= 0.25")
for key in ("key_start_ms", "key_middle_ms", "key_end_ms", "key_after_snapshot_ms", "key_after_snapshot_settled_ms",
            "key_during_save_ms", "key_during_save_settled_ms"):
    print(f"{'keystroke ' + key[4:-3]:<34} ours {ours[key]:9.1f} ms  (goal <= 50 ms)")
line("save, press to unchanged", ours["save_ms"], plain["save_ms"], "<= 1.30")
floor = runs["BM_ViewDocumentFloor"]
for kind, label in (("line", "a block a line"), ("grouped", "64 lines a block")):
    print(f"{'view document, ' + label:<34} {floor[kind + '_blocks']:9.0f} blocks: fill {floor[kind + '_fill_ms']:7.1f} ms"
          f" +{floor[kind + '_fill_mib']:6.1f} MiB, set into the view {floor[kind + '_set_ms']:6.1f} ms"
          f" +{floor[kind + '_set_mib']:6.1f} MiB")
steps = runs["BM_EngineSaveSteps"]
print(f"{'  of which engine PREPARE_SAVE':<28} {steps['prepare_ms']:9.1f} ms, WRITE {steps['write_ms']:9.1f} ms"
      f" (WRITE / plain {steps['write_ms'] / plain['save_ms']:.2f})")
PY
