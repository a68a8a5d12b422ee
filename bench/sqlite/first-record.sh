#!/usr/bin/env bash
# The first record of a generated 50,000,000-row table, chosen, at the database's first open and
# under a filter (its first match; NORVALK_BENCH_HUGE_FILTER, default name7919), against the sqlite3 shell's count of the same table in the same run. run.sh calls this last.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${BUILD_DIR:-$root/build}"
bench="$build/bench/sqlite/sqlite_first_record_bench"
rows="${NORVALK_BENCH_HUGE_ROWS:-50000000}"
work="${NORVALK_BENCH_WORK:-${TMPDIR:-/tmp}/norvalk-bench-sqlite}"
db="$work/huge-$rows.sqlite"
mkdir -p "$work"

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
shell_count() { sqlite3 -readonly "$db" 'SELECT count(*) FROM "t"'; }
count=$(best shell_count)

json="$work/first-record-bench.json"
NORVALK_BENCH_DB="$db" "$bench" --benchmark_format=json --benchmark_out="$json" --benchmark_out_format=json >/dev/null
python3 - "$json" "$count" <<'PY'
import json, sys
data = json.load(open(sys.argv[1]))["benchmarks"]
ours = {b["name"].split("/iterations")[0]: b for b in data}
shell = float(sys.argv[2])
print(f"sqlite3 count of the table: {shell * 1000:.1f} ms")
print(f"{'case':34} {'first ms':>10} {'whole ms':>10} {'whole/count':>12}  goal")
for mode, label in ((0, "table chosen"), (1, "first open"), (2, "filtered")):
    b = ours[f"BM_FirstRecord/open:{mode}"]
    first = b["first_ms"] / 1000.0
    whole = b["real_time"] / 1000.0
    print(f"{label + ' (' + str(int(b['count'])) + ' rows)':34} {first * 1000:10.1f} {whole * 1000:10.1f}"
          f" {whole / shell:12.2f}  first <= 500 ms")
PY
