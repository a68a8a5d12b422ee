#!/usr/bin/env bash
# CSV export of a generated 1,000,000-row table (integer, text, real, small blob) and of the whole
# database (that table and 20 small ones), against the sqlite3 shell writing the same rows to files
# in the same run. run.sh calls this after the page benchmark.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${BUILD_DIR:-$root/build}"
bench="$build/bench/sqlite/sqlite_export_bench"
rows="${NORVALK_BENCH_EXPORT_ROWS:-1000000}"
work="${NORVALK_BENCH_WORK:-${TMPDIR:-/tmp}/norvalk-bench-sqlite}"
db="$work/export-$rows.sqlite"
out="$work/export-out"
mkdir -p "$work" "$out"

if [ ! -f "$db" ]; then
  echo "Generating $rows rows and 20 small tables in $db"
  {
    echo "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF;"
    echo "CREATE TABLE big(id INTEGER PRIMARY KEY, name TEXT, value REAL, tag BLOB);"
    echo "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < $rows)"
    echo "INSERT INTO big SELECT x, 'name, \"' || (x * 7919 % 100003), x / 3.0, randomblob(8) FROM c;"
    for i in $(seq 1 20); do
      echo "CREATE TABLE small$i(a INTEGER, b TEXT);"
      echo "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 100) INSERT INTO small$i SELECT x, 'v' || x FROM c;"
    done
  } | sqlite3 "$db.part" >/dev/null
  mv "$db.part" "$db"
fi

best() {  # runs the command three times, prints the fastest wall time in seconds
  local b=""
  for _ in 1 2 3; do
    local s e t
    s=$(date +%s.%N); "$@"; e=$(date +%s.%N)
    t=$(awk "BEGIN {print $e - $s}")
    if [ -z "$b" ] || awk "BEGIN {exit !($t < $b)}"; then b=$t; fi
  done
  echo "$b"
}
shell_query() { sqlite3 -readonly -csv -header "$db" 'SELECT * FROM "big"' > "$out/shell.csv"; }
shell_database() {
  rm -rf "$out/shell-folder"; mkdir -p "$out/shell-folder"
  for t in $(sqlite3 -readonly "$db" "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"); do
    sqlite3 -readonly -csv -header "$db" "SELECT * FROM \"$t\"" > "$out/shell-folder/$t.csv"
  done
}
q=$(best shell_query)
d=$(best shell_database)

json="$work/export-bench.json"
NORVALK_BENCH_DB="$db" NORVALK_BENCH_OUT="$out" "$bench" --benchmark_format=json --benchmark_out="$json" \
  --benchmark_out_format=json >/dev/null
python3 - "$json" "$q" "$d" <<'PY'
import json, sys
ours = {b["name"].split("/")[0]: b["real_time"] / 1000.0 for b in json.load(open(sys.argv[1]))["benchmarks"]}
peers = {"BM_ExportQueryCSV": float(sys.argv[2]), "BM_ExportDatabase": float(sys.argv[3])}
print(f"{'case':24} {'ours ms':>10} {'sqlite3 ms':>11} {'ratio':>7}  goal")
for name, shell in peers.items():
    mine = ours[name]
    print(f"{name:24} {mine * 1000:10.1f} {shell * 1000:11.1f} {mine / shell:7.2f}  <= 1.5x")
PY
