#!/usr/bin/env bash
# Crash-report assembly (gathering 20 reports, the detailed system report over a 10 MiB journal,
# the preference copy and the form) against `tar czf` of the same files in the same run.
# Then the pending-crash window opened on those reports and sent to a local HTTPS server.
# Goals: assembly <= 1 x tar's time; no main-loop stall over 50 ms while the window opens and sends.
#   BUILD_DIR  build folder (default: build)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
build="${BUILD_DIR:-$root/build}"
bin="$build/bench/support/crash/support_crash_bench"
[ -x "$bin" ] || { echo "support_crash_bench not built (needs libbenchmark-dev)"; exit 0; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/run" "$work/input/reports" && chmod 700 "$work/run"
python3 - "$work/input" <<'PY'
import os, random, sys
folder = sys.argv[1]
random.seed(26)
words = ["frame", "module", "0x7f3a", "thread", "signal", "stack", "report", "value", "norvalk", "offset"]
def text(size):
    out, n = [], 0
    while n < size:
        line = " ".join(random.choice(words) for _ in range(12)) + "\n"
        out.append(line)
        n += len(line)
    return "".join(out)[:size]
for i in range(20):
    name = "CrashReport_%032x.txt" % random.getrandbits(128)
    with open(os.path.join(folder, "reports", name), "w") as f:
        f.write(text(95000))
with open(os.path.join(folder, "system.log"), "w") as f:
    f.write(text(10 * 1024 * 1024))
PY
HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share" \
XDG_STATE_HOME="$work/home/.local/state" XDG_RUNTIME_DIR="$work/run" NORVALK_BENCH_INPUT="$work/input" \
QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" \
  "$bin" --benchmark_format=json "$@" 2>"$work/err" > "$work/out.json" || { cat "$work/err" >&2; exit 1; }
python3 - "$work/out.json" <<'PY'
import json, sys
runs = {b["name"].split("/")[0]: b for b in json.load(open(sys.argv[1]))["benchmarks"]}
for run in runs.values():
    if run.get("error_occurred"):
        print(f"{run['name']}: {run.get('error_message')}")
        sys.exit(0)
ours, tar = runs["BM_ReportAssembly"], runs["BM_TarCzf"]
ratio = ours["real_time"] / tar["real_time"]
print(f"report assembly {ours['real_time']:.1f} ms ({int(ours['reports'])} reports, body {ours['body_bytes'] / 1e6:.1f} MB), "
      f"tar czf {tar['real_time']:.1f} ms, ratio {ratio:.2f} (goal <= 1.00) {'ok' if ratio <= 1 else 'MISSED'}")
window = runs["BM_WindowOpenAndSend"]
stall = window["longest_stall_ms"]
print(f"pending-crash window opened and sent: {window['real_time']:.0f} ms each, "
      f"longest main-loop stall {stall:.0f} ms (goal <= 50) {'ok' if stall <= 50 else 'MISSED'}")
PY
