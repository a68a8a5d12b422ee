#!/usr/bin/env bash
# The first record of a generated 50,000,000-row table (id INTEGER, name TEXT, value REAL), chosen,
# at the database's first open and under a filter over all columns (its first match;
# NORVALK_BENCH_HUGE_FILTER, default name7919), against the sqlite3 shell's count of the same table
# and its count of the filter as LIKE '%…%' on each column, in the same run. With OLD (another
# build's folder) that build's benchmark runs too. Every run is pinned to CORES (default 0-4);
# the programs take turns, the order turning each round, median of ROUNDS (default 3).
# run.sh calls this last.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${BUILD_DIR:-$root/build}"
bench="$build/bench/sqlite/sqlite_first_record_bench"
old="${OLD:+$OLD/bench/sqlite/sqlite_first_record_bench}"
rows="${NORVALK_BENCH_HUGE_ROWS:-50000000}"
filter="${NORVALK_BENCH_HUGE_FILTER:-name7919}"
cores="${CORES:-0-4}"
rounds="${ROUNDS:-3}"
work="${NORVALK_BENCH_WORK:-${TMPDIR:-/tmp}/norvalk-bench-sqlite}"
db="$work/huge-$rows.sqlite"
mkdir -p "$work"
[ -x "$bench" ] || { echo "build sqlite_first_record_bench first" >&2; exit 1; }
[ -z "$old" ] || [ -x "$old" ] || { echo "no $old" >&2; exit 1; }

if [ ! -f "$db" ]; then
  echo "Generating $rows rows in $db"
  sqlite3 "$db.part" >/dev/null <<SQL
PRAGMA journal_mode = OFF;
PRAGMA synchronous = OFF;
CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT, value REAL);
WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < $rows)
INSERT INTO t SELECT x, 'name' || (x * 7919 % 100003), x / 3.0 FROM c;
SQL
  mv "$db.part" "$db"
fi
cat "$db" >/dev/null  # in the page cache before the first run

seconds() {  # wall time of the command
  local s e
  s=$(date +%s.%N); "$@" >/dev/null; e=$(date +%s.%N)
  awk "BEGIN {print $e - $s}"
}
shell_count() { taskset -c "$cores" sqlite3 -readonly "$db" 'SELECT count(*) FROM "t"'; }
like_count() {
  taskset -c "$cores" sqlite3 -readonly "$db" "SELECT count(*) FROM \"t\" WHERE id LIKE '%$filter%' OR name LIKE '%$filter%' OR value LIKE '%$filter%'"
}
ours_bench() { NORVALK_BENCH_DB="$db" NORVALK_BENCH_HUGE_FILTER="$filter" taskset -c "$cores" "$bench" \
  --benchmark_format=json --benchmark_out="$work/first-record-ours-$1.json" --benchmark_out_format=json >/dev/null; }
old_bench() { NORVALK_BENCH_DB="$db" NORVALK_BENCH_HUGE_FILTER="$filter" taskset -c "$cores" "$old" \
  --benchmark_format=json --benchmark_out="$work/first-record-old-$1.json" --benchmark_out_format=json >/dev/null; }

rm -f "$work"/first-record-ours-*.json "$work"/first-record-old-*.json
: >"$work/first-record-shell.txt"
for round in $(seq "$rounds"); do
  order=(ours old count like)
  shift_by=$(( (round - 1) % 4 ))
  order=("${order[@]:$shift_by}" "${order[@]:0:$shift_by}")
  for name in "${order[@]}"; do
    case "$name" in
      ours) ours_bench "$round" ;;
      old) [ -z "$old" ] || old_bench "$round" ;;
      count) echo "count $(seconds shell_count)" >>"$work/first-record-shell.txt" ;;
      like) echo "like $(seconds like_count)" >>"$work/first-record-shell.txt" ;;
    esac
  done
done

python3 - "$work" "$rounds" "$filter" <<'PY'
import glob, json, os, statistics, sys
work, rounds, needle = sys.argv[1], int(sys.argv[2]), sys.argv[3]
shell = {}
for line in open(os.path.join(work, "first-record-shell.txt")):
    name, value = line.split()
    shell.setdefault(name, []).append(float(value))
count, like = statistics.median(shell["count"]), statistics.median(shell["like"])
def runs(who):
    figures = {}
    for path in sorted(glob.glob(os.path.join(work, f"first-record-{who}-*.json"))):
        for b in json.load(open(path))["benchmarks"]:
            figures.setdefault(b["name"].split("/iterations")[0], []).append(b)
    return figures
ours, old = runs("ours"), runs("old")
print(f"sqlite3 count of the table: {count * 1000:.1f} ms; count of {needle} LIKE on each column: {like * 1000:.1f} ms"
      f" (medians of {rounds})")
print(f"{'case':34} {'first ms':>10} {'whole ms':>10} {'whole/count':>12} {'old whole':>10} {'ours/old':>9}")
for mode, label in ((0, "table chosen"), (1, "first open"), (2, "filtered, all columns")):
    key = f"BM_FirstRecord/open:{mode}"
    first = statistics.median(b["first_ms"] for b in ours[key]) / 1000.0
    whole = statistics.median(b["real_time"] for b in ours[key]) / 1000.0
    line = f"{label + ' (' + str(int(ours[key][0]['count'])) + ' rows)':34} {first * 1000:10.1f} {whole * 1000:10.1f} {whole / count:12.2f}"
    if key in old:
        was = statistics.median(b["real_time"] for b in old[key]) / 1000.0
        line += f" {was * 1000:10.1f} {whole / was:9.2f}"
    print(line)
key = "BM_FirstRecord/open:2"
whole = statistics.median(b["real_time"] for b in ours[key]) / 1000.0
print(f"filtered over all columns / sqlite3's LIKE count: {whole / like:.2f} (goal <= 0.4); first record <= 500 ms")
if key in old:
    was = statistics.median(b["real_time"] for b in old[key]) / 1000.0
    print(f"  the old build's: {was / like:.2f}")
PY
