#!/usr/bin/env bash
# Record pages of a generated 10,000,000-row table: our worker's page step against the same
# statements in the sqlite3 shell, and a cached next-record step against the shell's OFFSET form.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${BUILD_DIR:-$root/build}"
bench="$build/bench/sqlite/sqlite_page_bench"
rows="${NORVALK_BENCH_ROWS:-10000000}"
work="${NORVALK_BENCH_WORK:-${TMPDIR:-/tmp}/norvalk-bench-sqlite}"
db="$work/big-$rows.sqlite"
mkdir -p "$work"

if [ ! -f "$db" ]; then
  echo "Generating $rows rows in $db"
  sqlite3 "$db.part" <<SQL
PRAGMA journal_mode = OFF;
PRAGMA synchronous = OFF;
CREATE TABLE big(id INTEGER PRIMARY KEY, name TEXT, value REAL, note TEXT);
WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < $rows)
INSERT INTO big SELECT x, 'name' || (x * 7919 % 100003), x / 3.0, 'note ' || (x % 1000) FROM c;
SQL
  mv "$db.part" "$db"
fi

where=" WHERE (typeof(\"name\") <> 'blob' AND instr(lower(CAST(\"name\" AS TEXT)), lower('7')) > 0)"
total=$(sqlite3 -readonly "$db" 'SELECT COUNT(*) FROM "big"')
matching=$(sqlite3 -readonly "$db" "SELECT COUNT(*) FROM \"big\"$where")

# The statements of one page step, as the worker runs them, timed statement by statement.
shell_page() {  # filtered offset
  local w="" count=""
  if [ "$1" = 1 ]; then w="$where"; count="SELECT COUNT(*) FROM \"big\"$w;"; fi
  local best=""
  for _ in 1 2 3; do
    local t
    t=$(sqlite3 -readonly "$db" <<SQL | awk '/^Run Time: real/ {s += $4} END {printf "%.6f", s}'
.timer on
BEGIN DEFERRED TRANSACTION;
PRAGMA schema_version;
SELECT name AS ColumnName, type AS DeclaredType, pk AS IsPrimary, hidden FROM temp.pragma_table_xinfo('big', 'main') ORDER BY cid;
SELECT * FROM "big" LIMIT 0;
SELECT type, sqlite_version() FROM main.sqlite_master WHERE name = 'big';
SELECT wr FROM temp.pragma_table_list() WHERE schema = 'main' AND name = 'big';
SELECT "big"."rowid" FROM "big" LIMIT 0;
SELECT COUNT(*) FROM "big";
$count
SELECT *, "big"."rowid" FROM "big"$w ORDER BY "id", "big"."rowid" LIMIT 1 OFFSET $2;
SELECT type, name, sql FROM main.sqlite_master WHERE sql IS NOT NULL AND ((name = 'big' AND type IN ('table', 'view')) OR (tbl_name = 'big' AND type IN ('index', 'trigger'))) ORDER BY CASE type WHEN 'table' THEN 0 WHEN 'view' THEN 0 WHEN 'index' THEN 1 ELSE 2 END, name COLLATE BINARY;
ROLLBACK;
SQL
)
    if [ -z "$best" ] || awk "BEGIN {exit !($t < $best)}"; then best=$t; fi
  done
  echo "$best"
}

shell_offset() {  # filtered offset: the one statement that reaches a record by OFFSET
  local w=""
  [ "$1" = 1 ] && w="$where"
  sqlite3 -readonly "$db" <<SQL | awk '/^Run Time: real/ {s += $4} END {printf "%.6f", s}'
.timer on
SELECT *, "big"."rowid" FROM "big"$w ORDER BY "id", "big"."rowid" LIMIT 1 OFFSET $2;
SQL
}

json="$work/page-bench.json"
NORVALK_BENCH_DB="$db" "$bench" --benchmark_format=json --benchmark_out="$json" \
  --benchmark_out_format=json --benchmark_min_time=0.5 >/dev/null

declare -A shell
shell["BM_PageStep/filtered:0/middle:0/real_time"]=$(shell_page 0 0)
shell["BM_PageStep/filtered:0/middle:1/real_time"]=$(shell_page 0 $((total / 2)))
shell["BM_PageStep/filtered:1/middle:0/real_time"]=$(shell_page 1 0)
shell["BM_PageStep/filtered:1/middle:1/real_time"]=$(shell_page 1 $((matching / 2)))
shell["BM_NextRecordNearEnd/filtered:0/real_time"]=$(shell_offset 0 $((total - 1000)))
shell["BM_NextRecordNearEnd/filtered:1/real_time"]=$(shell_offset 1 $((matching - 1000)))

for name in "${!shell[@]}"; do echo "$name ${shell[$name]}"; done | sort > "$work/shell-times.txt"
python3 - "$json" "$work/shell-times.txt" <<'PY'
import json, sys
ours = {b["name"]: b["real_time"] / 1000.0 for b in json.load(open(sys.argv[1]))["benchmarks"]}
print(f"{'case':48} {'ours ms':>10} {'sqlite3 ms':>11} {'ratio':>7}  goal")
for line in open(sys.argv[2]):
    name, shell = line.split()
    shell = float(shell)
    mine = ours[name]
    goal = "<= 10 ms" if "NextRecord" in name else "<= 1.2x"
    print(f"{name:48} {mine * 1000:10.2f} {shell * 1000:11.2f} {mine / shell:7.2f}  {goal}")
PY
bash "$(dirname "${BASH_SOURCE[0]}")/export.sh"
bash "$(dirname "${BASH_SOURCE[0]}")/filter.sh"
bash "$(dirname "${BASH_SOURCE[0]}")/first-record.sh"
