#!/usr/bin/env bash
# XML window benchmark (offscreen) on the engine benchmark's 100 MB records file, with
# xmllint --huge --noout on the same file and the JSON window on its ~100 MB document in the same run. Prints the time until the first rows
# show and the peak memory above the program's own, each as a ratio of xmllint's, the time to
# the root's first child rows, both searches as a ratio of one load, the root rename, the
# export, the longest main-loop stall (a 1 ms probe timer) and the resident memory with the root
# expanded; then five renames and saves of a record on a copy (resident memory after the first and
# the fifth, the longest stall of the rounds), a root of 16 million children expanded (stall, a
# key in the search field, bytes a listed row) and the window steps on the records with a
# document type.
#   BUILD_DIR  build folder (default: build)   BENCH_INPUT  where the input goes (default: a temp dir)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
build="${BUILD_DIR:-$root/build}"
bench="$build/bench/xml/ui/xml_ui_bench"
engine="$build/bench/tree/docengine_bench"
jsonbench="$build/bench/json/ui/json_ui_bench"
[ -x "$bench" ] && [ -x "$engine" ] && [ -x "$jsonbench" ] ||
  { echo "build xml_ui_bench, json_ui_bench and docengine_bench first" >&2; exit 1; }
input="${BENCH_INPUT:-$(mktemp -d)}"
[ -f "$input/records-100mb.xml" ] || "$engine" --generate "$input"
xml="$input/records-100mb.xml"
export QT_QPA_PLATFORM=offscreen

json="$(mktemp)"
NORVALK_BENCH_INPUT="$input" "$bench" --benchmark_filter=OpenExpand --benchmark_format=json --benchmark_out="$json" \
  --benchmark_out_format=json >/dev/null
counter() { python3 -c "import json,sys; print(json.load(open(sys.argv[1]))['benchmarks'][0]['$1'])" "${2:-$json}"; }
wide="$(mktemp)"
NORVALK_BENCH_INPUT="$input" "$bench" --benchmark_filter=WideBranch --benchmark_format=json --benchmark_out="$wide" \
  --benchmark_out_format=json >/dev/null
edits="$(mktemp)"
NORVALK_BENCH_INPUT="$input" "$bench" --benchmark_filter=FiveTimes --benchmark_format=json --benchmark_out="$edits" \
  --benchmark_out_format=json >/dev/null
# The same window steps on the records with a document type (files of the engine benchmark).
declare -A typed
for variant in type subset entity; do
  typed[$variant]="$(mktemp)"
  [ -f "$input/records-$variant-100mb.xml" ] || continue
  NORVALK_BENCH_INPUT="$input" NORVALK_BENCH_FILE="records-$variant-100mb.xml" "$bench" --benchmark_filter=OpenExpand \
    --benchmark_format=json --benchmark_out="${typed[$variant]}" --benchmark_out_format=json >/dev/null
done
jsonout="$(mktemp)"
NORVALK_BENCH_INPUT="$input" "$jsonbench" --benchmark_format=json --benchmark_out="$jsonout" --benchmark_out_format=json >/dev/null

# xmllint: wall milliseconds, median of three.
xl=$(python3 - "$xml" <<'PY'
import statistics, subprocess, sys, time
runs = []
for _ in range(3):
    t = time.perf_counter()
    subprocess.run(["xmllint", "--huge", "--noout", sys.argv[1]], check=True)
    runs.append((time.perf_counter() - t) * 1000)
print(statistics.median(runs))
PY
)
printf '<r/>' >"$input/tiny.xml"
base=$(/usr/bin/time -f "%M" "$bench" --load "$input/tiny.xml" 2>&1 >/dev/null | tail -1)
ours_kb=$(( $(/usr/bin/time -f "%M" "$bench" --load "$xml" 2>&1 >/dev/null | tail -1) - base ))
xl_kb=$(/usr/bin/time -f "%M" xmllint --huge --noout "$xml" 2>&1 >/dev/null | tail -1)

load=$(counter load_ms)
ratio() { python3 -c "import sys; a, b = float(sys.argv[1]), float(sys.argv[2]); print(f'{a / b:.2f}x' if b else 'n/a')" "$1" "$2"; }
printf 'load until the first rows   %9.1f ms  %s of xmllint --huge (%.1f ms)\n' "$load" "$(ratio "$load" "$xl")" "$xl"
printf '                            %9s     %s of the JSON window (%.1f ms)\n' "" "$(ratio "$load" "$(counter load_ms "$jsonout")")" \
  "$(counter load_ms "$jsonout")"
printf 'peak memory above baseline  %9d KB  %s of xmllint (%d KB)\n' "$ours_kb" "$(ratio "$ours_kb" "$xl_kb")" "$xl_kb"
printf 'root first child rows       %9.1f ms\n' "$(counter first_child_rows_ms)"
for s in search_nowhere_ms search_near_end_ms; do
  printf '%-27s %9.1f ms  %s of one load\n' "${s%_ms}" "$(counter $s)" "$(ratio "$(counter $s)" "$load")"
done
printf 'rename the root             %9.1f ms\n' "$(counter rename_root_ms)"
printf 'export original             %9.1f ms\n' "$(counter export_original_ms)"
printf 'longest main-loop stall     %9.1f ms (%s)\n' "$(counter longest_stall_ms)" "$(counter label)"
printf 'resident, root expanded     %9.1f MB (%.0f rows shown, all in after %.1f ms)\n' "$(counter resident_expanded_mb)" \
  "$(counter rows_shown)" "$(counter all_child_rows_ms)"
printf 'five renames + saves        %9.1f ms a round; resident %.1f MB after the first, %.1f MB after the fifth (%s), %.1f MB before; longest stall %.1f ms\n' \
  "$(counter round_ms "$edits")" "$(counter resident_after_first_mb "$edits")" "$(counter resident_after_fifth_mb "$edits")" \
  "$(ratio "$(counter resident_after_fifth_mb "$edits")" "$(counter resident_after_first_mb "$edits")")" \
  "$(counter resident_expanded_mb "$edits")" "$(counter longest_stall_ms "$edits")"
printf 'root of %.0f children      %9.1f ms until all rows are in; longest stall %.1f ms; a key shows in %.1f ms; %.0f bytes a listed row\n' \
  "$(counter children "$wide")" "$(counter listed_ms "$wide")" "$(counter longest_stall_ms "$wide")" \
  "$(counter key_shown_ms "$wide")" "$(counter bytes_per_row "$wide")"
for variant in type subset entity; do
  f="${typed[$variant]}"
  [ -s "$f" ] || continue
  printf 'records-%-6s: load %9.1f ms (%s of the plain file), resident expanded %.1f MB, rename %.1f ms\n' "$variant" \
    "$(counter load_ms "$f")" "$(ratio "$(counter load_ms "$f")" "$load")" "$(counter resident_expanded_mb "$f")" \
    "$(counter rename_root_ms "$f")"
  rm -f "$f"
done
rm -f "$json" "$jsonout" "$edits" "$wide"
