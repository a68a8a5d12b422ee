#!/usr/bin/env bash
# Property-list codec against plistlib (loads + dumps) and plistutil (conversion to the file's
# own form) on the same generated files, reading one 1 MiB data value in XML against
# plistlib.loads, and the time the tree editor takes to show a 100,000-entry root.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../../.." && pwd)"
build="${BUILD_DIR:-$root/build}"
bin="$build/bench/dataeditor/plist/plist_bench"
[ -x "$bin" ] || { echo "plist_bench not built (needs libbenchmark-dev)"; exit 0; }
command -v python3 >/dev/null || { echo "python3 missing"; exit 0; }
work="$(mktemp -d "$build/plist-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT
python3 "$here/generate.py" "$work"

ms() { echo $(( ($(date +%s%N) - $1) / 1000000 )); }
# Best of three runs of a command, in milliseconds.
best() {
  local bestms=999999999
  for _ in 1 2 3; do
    local t; t=$(date +%s%N); "$@" >/dev/null; local e; e=$(ms "$t")
    [ "$e" -lt "$bestms" ] && bestms=$e
  done
  echo "$bestms"
}
py_ms() {
  python3 - "$1" "$2" <<'PY'
import plistlib, sys, time
data = open(sys.argv[1], 'rb').read()
fmt = plistlib.FMT_BINARY if sys.argv[2] == 'bin' else plistlib.FMT_XML
best = None
for _ in range(3):
    t = time.perf_counter()
    plistlib.dumps(plistlib.loads(data), fmt=fmt, sort_keys=False)
    e = (time.perf_counter() - t) * 1000
    best = e if best is None or e < best else best
print('%.1f' % best)
PY
}

NORVALK_BENCH_DIR="$work" "$bin" --benchmark_format=json --benchmark_repetitions=3 \
    --benchmark_report_aggregates_only=true 2>/dev/null > "$work/ours.json"
value() {
  python3 - "$work/ours.json" "$1" "$2" <<'PY'
import json, sys
for b in json.load(open(sys.argv[1]))['benchmarks']:
    if b['name'] == sys.argv[2] + '_median':
        print(b[sys.argv[3]])
PY
}
for form in bin xml; do
  if [ "$form" = bin ]; then file="$work/nested.bplist"; name=BM_BinaryParseEncode/real_time; goal=0.25; other=xml
  else file="$work/nested.xml"; name=BM_XMLParseEncode/real_time; goal=0.5; other=bin; fi
  o=$(value "$name" real_time); p=$(py_ms "$file" "$form")
  # plistutil copies a file that is already in the asked form, so its parse and write are timed
  # by converting to the other form.
  u=$(best plistutil -i "$file" -o "$work/out.$other" -f "$other")
  size=$(( $(stat -c %s "$file") / 1048576 ))
  awk -v f="$form" -v s="$size" -v o="$o" -v p="$p" -v u="$u" -v g="$goal" 'BEGIN {
    printf "%s %2d MiB  ours %7.1f ms  plistlib %8.1f ms  ratio %.3f (goal <= %s)  plistutil %7.1f ms  ratio %.3f (goal <= 1.0)\n",
      f, s, o, p, o / p, g, u, o / u }'
done
# Reading only: the median of our repetitions against the median of plistlib's runs.
o=$(value BM_XMLReadData/real_time real_time)
p=$(python3 - "$work/data.xml" <<'PY'
import plistlib, statistics, sys, time
data = open(sys.argv[1], 'rb').read()
times = []
for _ in range(15):
    t = time.perf_counter()
    plistlib.loads(data)
    times.append((time.perf_counter() - t) * 1000)
print('%.2f' % statistics.median(times))
PY
)
awk -v o="$o" -v p="$p" 'BEGIN {
  printf "xml, one 1 MiB data value, read only: ours %6.2f ms  plistlib %6.2f ms  ratio %.3f (goal <= 0.5)\n", o, p, o / p }'
n=BM_EditorOpenWideRoot/real_time
awk -v a="$(value $n first_rows_ms)" -v b="$(value $n longest_stall_ms)" -v c="$(value $n all_rows_ms)" 'BEGIN {
  printf "editor, 100,000-entry root: first rows %.1f ms, longest main-thread stall %.1f ms (goal <= 50), all rows %.1f ms\n", a, b, c }'
