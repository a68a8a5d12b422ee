#!/usr/bin/env bash
# SQLite window benchmark (offscreen) on bench/sqlite's 10,000,000-row table, a catalog of 10,000
# tables and a record with an 8 MB text (a text of 8 MiB or more passes the page's 16 MB limit), with the sqlite3 shell running the same statements in
# the same run. The longest main-loop stall should stay under 50 ms.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
build="${BUILD_DIR:-$root/build}"
bench="$build/bench/sqlite/ui/sqlite_ui_bench"
rows="${NORVALK_BENCH_ROWS:-10000000}"
work="${NORVALK_BENCH_WORK:-${TMPDIR:-/tmp}/norvalk-bench-sqlite}"
db="$work/big-$rows.sqlite"
catalog="$work/catalog-10000.sqlite"
text="$work/text-8mb.sqlite"
mkdir -p "$work"
if [ ! -f "$db" ]; then  # the same table bench/sqlite/run.sh makes
  sqlite3 "$db.part" >/dev/null <<SQL
PRAGMA journal_mode = OFF;
PRAGMA synchronous = OFF;
CREATE TABLE big(id INTEGER PRIMARY KEY, name TEXT, value REAL, note TEXT);
WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < $rows)
INSERT INTO big SELECT x, 'name' || (x * 7919 % 100003), x / 3.0, 'note ' || (x % 1000) FROM c;
SQL
  mv "$db.part" "$db"
fi
if [ ! -f "$catalog" ]; then
  { echo "BEGIN;"; for i in $(seq 1 10000); do echo "CREATE TABLE t$i(a INTEGER, b TEXT);"; done; echo "COMMIT;"; } |
    sqlite3 "$catalog.part" && mv "$catalog.part" "$catalog"
fi
if [ ! -f "$text" ]; then
  sqlite3 "$text.part" "CREATE TABLE doc(id INTEGER PRIMARY KEY, body TEXT); INSERT INTO doc VALUES (1, replace(hex(zeroblob(4000000)), '00', 'ab'));" &&
    mv "$text.part" "$text"
fi

# The shell: the catalog read and the first page of a table, as the worker runs them.
shell_open() {  # db table
  local s e
  s=$(date +%s.%N)
  sqlite3 -readonly "$1" >/dev/null <<SQL
BEGIN DEFERRED TRANSACTION;
PRAGMA schema_version;
SELECT m.name, l.type, l.strict FROM main.sqlite_master AS m LEFT JOIN (SELECT name, type, strict FROM temp.pragma_table_list() WHERE schema = 'main' ORDER BY name) AS l ON m.name = l.name WHERE m.type IN ('table', 'view') ORDER BY m.name COLLATE NOCASE, m.name COLLATE BINARY;
SELECT name, type, pk, hidden FROM temp.pragma_table_xinfo('$2', 'main') ORDER BY cid;
SELECT COUNT(*) FROM "$2";
SELECT *, "$2"."rowid" FROM "$2" ORDER BY "$2"."rowid" LIMIT 1 OFFSET 0;
ROLLBACK;
SQL
  e=$(date +%s.%N)
  awk "BEGIN {printf \"%.1f\", ($e - $s) * 1000}"
}
where="WHERE (typeof(\"name\") <> 'blob' AND instr(lower(CAST(\"name\" AS TEXT)), lower('7')) > 0)"
shell_filtered() {
  local s e
  s=$(date +%s.%N)
  sqlite3 -readonly "$db" >/dev/null <<SQL
SELECT COUNT(*) FROM "big";
SELECT COUNT(*) FROM "big" $where;
SELECT *, "big"."rowid" FROM "big" $where ORDER BY "id" LIMIT 1 OFFSET 0;
SQL
  e=$(date +%s.%N)
  awk "BEGIN {printf \"%.1f\", ($e - $s) * 1000}"
}
echo "sqlite3 shell: open to first record $(shell_open "$db" big) ms, filtered page $(shell_filtered) ms," \
  "10,000-table catalog $(shell_open "$catalog" t1) ms, 8 MB text $(shell_open "$text" doc) ms"
export_db="$work/export-1000000.sqlite"
[ -f "$export_db" ] || bash "$root/bench/sqlite/export.sh" >/dev/null
mkdir -p "$work/export-out"
NORVALK_BENCH_EXPORT_DB="$export_db" NORVALK_BENCH_EXPORT_OUT="$work/export-out" \
NORVALK_BENCH_DB="$db" NORVALK_BENCH_CATALOG_DB="$catalog" NORVALK_BENCH_TEXT_DB="$text" QT_QPA_PLATFORM=offscreen \
  "$bench" "$@"
