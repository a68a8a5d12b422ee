#!/usr/bin/env bash
# A filter and a CSV export over a generated 10,000,000-row table of one text column, against the
# sqlite3 shell on the same file in the same run: the filter's count as a plain LIKE and in the
# filter's own instr form, and the table written by "sqlite3 -csv".
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${BUILD_DIR:-$root/build}"
bench="$build/bench/sqlite/sqlite_filter_bench"
rows="${NORVALK_BENCH_FILTER_ROWS:-10000000}"
filter="${NORVALK_BENCH_FILTER:-name7777777}"
work="${NORVALK_BENCH_WORK:-${TMPDIR:-/tmp}/norvalk-bench-sqlite}"
db="$work/one-column-$rows.sqlite"
out="$work/export-out"
mkdir -p "$work" "$out"

if [ ! -f "$db" ]; then
  echo "Generating $rows one-column rows in $db"
  sqlite3 "$db.part" >/dev/null <<SQL
PRAGMA journal_mode = OFF;
PRAGMA synchronous = OFF;
CREATE TABLE t(name TEXT);
WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < $rows)
INSERT INTO t SELECT 'name' || x FROM c;
SQL
  mv "$db.part" "$db"
fi

best() {  # runs the command three times, prints the fastest wall time in seconds
  local b=""
  for _ in 1 2 3; do
    local s e t
    s=$(date +%s.%N); "$@" >/dev/null; e=$(date +%s.%N)
    t=$(awk "BEGIN {print $e - $s}")
    if [ -z "$b" ] || awk "BEGIN {exit !($t < $b)}"; then b=$t; fi
  done
  echo "$b"
}
like_count() { sqlite3 -readonly "$db" "SELECT count(*) FROM t WHERE name LIKE '%$filter%'"; }
instr_count() {
  sqlite3 -readonly "$db" "SELECT count(*) FROM t WHERE (typeof(\"name\") <> 'blob' AND instr(lower(CAST(\"name\" AS TEXT)), lower('$filter')) > 0)"
}
shell_csv() { sqlite3 -readonly -csv -header "$db" 'SELECT * FROM "t"' > "$out/filter-shell.csv"; }
like=$(best like_count)
instr=$(best instr_count)
csv=$(best shell_csv)

json="$work/filter-bench.json"
NORVALK_BENCH_DB="$db" NORVALK_BENCH_OUT="$out" NORVALK_BENCH_FILTER="$filter" "$bench" \
  --benchmark_format=json --benchmark_out="$json" --benchmark_out_format=json >/dev/null
python3 - "$json" "$like" "$instr" "$csv" <<'PY'
import json, sys
data = json.load(open(sys.argv[1]))["benchmarks"]
ours = {b["name"].split("/iterations")[0]: b for b in data}
like, instr, csv = (float(v) for v in sys.argv[2:5])
print(f"sqlite3 count, LIKE: {like * 1000:.1f} ms; in the filter's instr form: {instr * 1000:.1f} ms")
print(f"{'case':34} {'ours ms':>10} {'peer ms':>10} {'ratio':>7}  goal")
for mode, label in ((0, "all columns"), (1, "one column"), (2, "match case")):
    b = ours[f"BM_FilterFirstPage/mode:{mode}"]
    mine = b["real_time"] / 1000.0
    print(f"{'filter, ' + label + ' (count ' + str(int(b['count'])) + ')':34} {mine * 1000:10.1f} {like * 1000:10.1f} {mine / like:7.2f}  <= 1.5x LIKE"
          f"  (first record {b['first_ms']:.1f} ms)")
mine = ours["BM_ExportTableCSV"]["real_time"] / 1000.0
print(f"{'CSV export of the table':34} {mine * 1000:10.1f} {csv * 1000:10.1f} {mine / csv:7.2f}  <= 1.2x sqlite3 -csv")
PY
