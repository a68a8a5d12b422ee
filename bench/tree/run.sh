#!/usr/bin/env bash
# Document engine benchmarks: makes the inputs (never committed), runs docengine_bench and the
# peers on the same files in the same run, and prints our time as a ratio of each peer's.
#   BUILD_DIR  build folder (default: build)   BENCH_INPUT  where inputs go (default: a temp dir)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${BUILD_DIR:-$root/build}"
bench="$build/bench/tree/docengine_bench"
[ -x "$bench" ] || { echo "build docengine_bench first" >&2; exit 1; }
input="${BENCH_INPUT:-$(mktemp -d)}"
mkdir -p "$input"
[ -f "$input/records-100mb.xml" ] && [ -f "$input/records-entity-100mb.xml" ] && [ -f "$input/named-600k.json" ] &&
  [ -f "$input/members-100mb.json" ] ||
  "$bench" --generate "$input"
export NORVALK_BENCH_INPUT="$input"

json="$(mktemp)"
"$bench" --benchmark_format=json --benchmark_out="$json" --benchmark_out_format=json \
  --benchmark_min_time="${MIN_TIME:-0.5}" "$@" >/dev/null

# Peers: wall seconds of one run, median of three.
peer() {
  python3 - "$@" <<'PY'
import statistics, subprocess, sys, time
runs = []
for _ in range(3):
    t = time.perf_counter()
    if subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode:
        print(0)  # the peer refused the input; its ratio reads n/a
        sys.exit(0)
    runs.append(time.perf_counter() - t)
print(statistics.median(runs))
PY
}
# Peak resident memory of one LOAD, in kilobytes, less that of the program loading a tiny file.
printf '[0]' >"$input/tiny.json"
base=$(/usr/bin/time -f "%M" "$bench" --load "$input/tiny.json" JSON 2>&1 >/dev/null | tail -1)
peak() { echo $(( $(/usr/bin/time -f "%M" "$bench" --load "$1" "$2" 2>&1 >/dev/null | tail -1) - base )); }

python3 - "$json" <<'PY' >"$json.ms"
import json, sys
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    ms = b["real_time"] * {"ms": 1, "us": 1e-3, "ns": 1e-6, "s": 1e3}[b["time_unit"]]
    print(b["name"].split("/iterations")[0], ms)
PY
ms() { awk -v n="$1" '$1 == n { print $2 }' "$json.ms"; }
ratio() { python3 -c "import sys; a, b = float(sys.argv[1]), float(sys.argv[2]); print(f'{a / b:.2f}x' if b else 'n/a')" "$1" "$2"; }

echo "LOAD ms: read, SHA-256, validation and tree. Ratios are our time over the peer's (below 1 is faster)."
echo "vs DOM: simdjson DOM parse of the bytes in memory (parser reused, warm); vs fresh: a new parser each time."
echo "peak MB, peak/size: peak resident memory of one LOAD above the program's own, and that over the file size."
echo "tree ms: the tree alone from bytes in memory (no read, signature or previews)."
printf '%-22s %10s %10s %10s %10s %10s %10s %10s %10s\n' input "LOAD ms" "vs DOM" "vs fresh" "vs jq" "vs python" \
  "peak MB" "peak/size" "tree ms"
for f in records array deep; do
  for n in 1 10 100; do
    name="$f-${n}mb.json"; file="$input/$name"
    load=$(ms "Load/$name"); dom=$(ms "SimdjsonDOM/$name"); fresh=$(ms "SimdjsonDOMFresh/$name")
    jq=$(python3 -c "print($(peer jq empty "$file") * 1000)")
    py=$(python3 -c "print($(peer python3 -c "import json,sys; json.load(open(sys.argv[1]))" "$file") * 1000)")
    kb=$(peak "$file" JSON); size=$(stat -c %s "$file")
    printf '%-22s %10.1f %10s %10s %10s %10s %10.1f %9.2fx %10.1f\n' "$name" "$load" "$(ratio "$load" "$dom")" \
      "$(ratio "$load" "$fresh")" "$(ratio "$load" "$jq")" "$(ratio "$load" "$py")" \
      "$(python3 -c "print($kb / 1024)")" "$(python3 -c "print($kb * 1024 / $size)")" "$(ms "Parse/$name")"
  done
done

full=$(ms "Load/records-100mb.json")
for op in Children/items-600k.json ChildrenList/items-600k.json Details/records-100mb.json DetailsRoot/records-100mb.json SearchNoHit/records-100mb.json; do
  t=$(ms "$op")
  printf '%-32s %10.1f ms  %s of one full LOAD of records-100mb.json\n' "$op" "$t" "$(ratio "$t" "$full")"
done
for f in array deep; do
  t=$(ms "SearchNoHit/$f-100mb.json")
  printf '%-32s %10.1f ms  %s of one full LOAD of %s-100mb.json\n' "SearchNoHit/$f-100mb.json" "$t" \
    "$(ratio "$t" "$(ms "Load/$f-100mb.json")")" "$f"
done

t=$(ms "Parse/members-100mb.json")
printf '%-32s %10.1f ms  %s of the same records on lines (Parse/records-100mb.json)\n' "Parse/members-100mb.json" "$t" \
  "$(ratio "$t" "$(ms "Parse/records-100mb.json")")"

t=$(ms "SearchHit/named-600k.json")
printf '%-32s %10.1f ms  %s of one full LOAD of named-600k.json (11 rows)\n' "SearchHit/named-600k.json" "$t" \
  "$(ratio "$t" "$(ms "Load/named-600k.json")")"

xml="$input/records-100mb.xml"
ours=$(ms "Load/records-100mb.xml")
xl=$(python3 -c "print($(peer xmllint --noout --huge "$xml") * 1000)")
ourkb=$(peak "$xml" XML)
xlkb=$(/usr/bin/time -f "%M" xmllint --noout --huge "$xml" 2>&1 >/dev/null | tail -1)
xmlsize=$(stat -c %s "$xml")
printf 'XML LOAD records-100mb.xml %10.1f ms  %s of xmllint --huge; peak %s KB vs %s KB (%s), %s of the file size\n' "$ours" \
  "$(ratio "$ours" "$xl")" "$ourkb" "$xlkb" "$(ratio "$ourkb" "$xlkb")" "$(ratio "$(( ourkb * 1024 ))" "$xmlsize")"
# The same records with a document type: bare, with an internal subset, and its entity used in
# every record; LOAD as a ratio of the plain file's, peak as a ratio of the file's size.
for variant in type subset entity; do
  f="$input/records-$variant-100mb.xml"
  t=$(ms "Load/records-$variant-100mb.xml"); kb=$(peak "$f" XML)
  printf 'XML LOAD records-%-6s-100mb %10.1f ms  %s of the plain file'"'"'s LOAD; peak %s KB, %s of the file size\n' "$variant" "$t" \
    "$(ratio "$t" "$ours")" "$kb" "$(ratio "$(( kb * 1024 ))" "$(stat -c %s "$f")")"
done
for op in Children ChildrenList SearchNoHit SearchHit; do
  t=$(ms "$op/records-100mb.xml")
  printf '%-32s %10.1f ms  %s of one LOAD of records-100mb.xml\n' "$op/records-100mb.xml" "$t" "$(ratio "$t" "$ours")"
done
rm -f "$json" "$json.ms"

# One edit and the verified save of 100 MB against a plain write, fsync and rename, same run.
BUILD_DIR="$build" bash "$root/bench/tree/edit/run.sh"
