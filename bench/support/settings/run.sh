#!/usr/bin/env bash
# Settings, About, Release Notes, account window and rate prompt (offscreen): each opened and
# closed 200 times against a bare Qt window with the same controls in the same run, and the
# longest main-thread stall opening Settings and during 1,000 progress reports.
# Goals: median time to first paint <= 1.5 x the bare window's; stalls <= 50 ms.
#   BUILD_DIR  build folder (default: build)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
build="${BUILD_DIR:-$root/build}"
bin="$build/bench/support/settings/support_settings_bench"
[ -x "$bin" ] || { echo "support_settings_bench not built (needs libbenchmark-dev)"; exit 0; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/run" && chmod 700 "$work/run"
HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local" XDG_RUNTIME_DIR="$work/run" \
QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" "$bin" --benchmark_format=json "$@" 2>"$work/err" > "$work/out.json" ||
  { cat "$work/err" >&2; exit 1; }
python3 - "$work/out.json" <<'PY'
import json, sys
runs = json.load(open(sys.argv[1]))["benchmarks"]
print(f"{'first paint, median of 200':<28} {'ours':>9} {'bare Qt':>9} {'ratio':>6}  (goal <= 1.50)")
for run in runs:
    if run["name"].startswith("BM_FirstPaint"):
        if run.get("error_occurred"):
            print(f"{run['name']}: {run.get('error_message')}")
            continue
        verdict = "ok" if run["ratio"] <= 1.5 else "MISSED"
        print(f"  {run['label']:<26} {run['ours_median_ms']:7.2f}ms {run['bare_median_ms']:7.2f}ms {run['ratio']:6.2f}  {verdict}"
              f"   (slowest {run['ours_max_ms']:.1f} / {run['bare_max_ms']:.1f} ms)")
stalls = next(run for run in runs if run["name"].startswith("BM_SettingsStalls"))
def stall(label, value, note=""):
    print(f"{label:<44} {value:7.2f} ms  {'ok' if value <= 50 else 'MISSED'} (goal <= 50 ms){note}")
stall("longest stall opening Settings (40 times)", max(stalls["open_stall_ms"], stalls["open_stall_debug_mode_ms"]),
      f"  first opening {stalls['first_open_stall_ms']:.2f} ms, bare window {stalls['bare_open_stall_ms']:.2f} ms")
stall("longest stall during 1,000 progress reports", stalls["progress_stall_ms"],
      f"  all reports {stalls['progress_total_ms']:.0f} ms")
PY
