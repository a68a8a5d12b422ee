#!/usr/bin/env bash
# JSON window benchmark (offscreen): a generated ~100 MB document with a 600,000-item root.
# Prints load, first child rows, details and search times and the longest main-loop stall,
# which should stay under 50 ms. Then the formatted document of the same file, alone in its
# process, against `jq .` on the same file in the same run: the time until the view is shown,
# the longest main-loop stall (goal: at most 30 ms) and the peak resident size (goal: at most
# four times the file's size); then its export, compared byte for byte with jq's output.
#   BUILD_DIR  build folder (default: build)   BENCH_INPUT  where the input goes (default: a temp dir)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
build="${BUILD_DIR:-$root/build}"
bench="$build/bench/json/ui/json_ui_bench"
[ -x "$bench" ] || { echo "build json_ui_bench first" >&2; exit 1; }
command -v jq >/dev/null || { echo "jq is missing (scripts/apt-packages.txt)" >&2; exit 1; }
input="${BENCH_INPUT:-$(mktemp -d)}"
mkdir -p "$input"
file="$("$bench" --generate "$input")"
export NORVALK_BENCH_INPUT="$input" QT_QPA_PLATFORM=offscreen
"$bench" --benchmark_filter=BM_OpenExpandSelectSearch "$@"

out="$(mktemp)"
"$bench" --benchmark_filter=BM_FormattedDocument --benchmark_format=json --benchmark_out="$out" \
  --benchmark_out_format=json >/dev/null
counter() { python3 -c "import json,sys; print(json.load(open(sys.argv[1]))['benchmarks'][0]['$1'])" "$out"; }
# jq . writes the whole document indented (two spaces); its wall time and peak, median of three.
read -r jq_ms jq_kb < <(python3 - "$file" <<'PY'
import resource, statistics, subprocess, sys, time
runs, peaks = [], []
for _ in range(3):
    t = time.perf_counter()
    p = subprocess.Popen(["jq", ".", sys.argv[1]], stdout=subprocess.DEVNULL)
    _, status, usage = __import__("os").wait4(p.pid, 0)
    runs.append((time.perf_counter() - t) * 1000)
    peaks.append(usage.ru_maxrss)
print(statistics.median(runs), int(statistics.median(peaks)))
PY
)
size=$(stat -c %s "$file")
# The export of the formatted document against jq's text (jq ends it with a line end).
jq . "$file" >"$input/jq-formatted.json"
if { cat "$input/formatted-export.json"; echo; } | cmp -s - "$input/jq-formatted.json"; then same=yes; else same=no; fi
rm -f "$input/jq-formatted.json" "$input/formatted-export.json"
python3 - "$(counter load_ms)" "$(counter formatted_ms)" "$(counter formatted_stall_ms)" "$(counter formatted_peak_mb)" \
  "$(counter shown_chars)" "$(counter back_stall_ms)" "$(counter menu_during_source)" "$(counter label)" \
  "$jq_ms" "$jq_kb" "$size" "$(counter export_ms)" "$(counter export_stall_ms)" "$(counter export_peak_mb)" \
  "$(counter exported)" "$same" <<'PY'
import sys
(load, shown_ms, stall, peak, chars, back_stall, menu, label, jq_ms, jq_kb, size, export_ms, export_stall, export_peak,
 exported, same) = sys.argv[1:]
load, shown_ms, stall, peak, jq_ms, size = map(float, (load, shown_ms, stall, peak, jq_ms, size))
jq_mb = int(jq_kb) / 1024
mb = size / 2**20
print(f"formatted document of {mb:.0f} MB ({label}, {float(chars):.0f} characters in the pane)")
print(f"  shown after choosing it   {shown_ms:9.1f} ms   load + shown {load + shown_ms:.1f} ms = "
      f"{(load + shown_ms) / jq_ms:.2f}x of jq . ({jq_ms:.1f} ms)")
print(f"  longest main-loop stall   {stall:9.1f} ms   (then back and forth: {float(back_stall):.1f} ms; "
      f"popup usable while the source is prepared: {'yes' if float(menu) else 'no'})")
print(f"  peak resident             {peak:9.1f} MB   {peak / mb:.2f}x the file; jq . {jq_mb:.1f} MB ({peak / jq_mb:.2f}x of jq)")
print(f"  export, whole document    {float(export_ms):9.1f} ms   stall {float(export_stall):.1f} ms, peak "
      f"{float(export_peak):.1f} MB ({float(export_peak) / mb:.2f}x the file); "
      f"{'written' if float(exported) else 'NOT written'}, same bytes as jq .: {same}")
PY
rm -f "$out"

# A root array of 16 million numbers expanded (NORVALK_BENCH_WIDE sets another count): the
# longest stall, a key typed into the search field during the listing and the bytes a listed row
# adds (the XML window's wide branch is the same table).
wide="$(mktemp)"
"$bench" --benchmark_filter=BM_WideArray --benchmark_format=json --benchmark_out="$wide" --benchmark_out_format=json >/dev/null
python3 - "$wide" <<'PY'
import json, sys
b = json.load(open(sys.argv[1]))["benchmarks"][0]
print(f"root array of {b['children']:.0f} numbers: {b['listed_ms']:.1f} ms until all rows are in; longest stall "
      f"{b['longest_stall_ms']:.1f} ms; a key shows in {b['key_shown_ms']:.1f} ms; {b['bytes_per_row']:.0f} bytes a listed row")
PY
rm -f "$wide"
