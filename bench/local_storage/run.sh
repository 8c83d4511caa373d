#!/bin/bash
# One run of the local store against the sqlite3 tool running the same
# statements in autocommit from a generated script, with the store's journal
# and sync settings, on the same file system:
# bench/local_storage/run.sh [build dir] [folder, default /tmp]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd); build=${1:-$here/../../build}; dir=${2:-/tmp}
fs=$(stat -f -c %T "$dir")
echo "folder $dir ($fs)"
BENCH_STORAGE_DIR=$dir "$build/bin/bench_local_storage" --benchmark_min_time=0.5 2>/dev/null |
  awk '/^BM_/ {name = substr($1, 4); sub("/real_time", "", name); out = ""
              for (i = 7; i <= NF; i++) { c = $i; sub("items_per_second", "ops/s", c); sub("/s$", "", c); out = out " " c }
              printf "host %s%s\n", name, out}'

db=$dir/bench_local_storage_peer.sqlite; sql=$dir/bench_local_storage_peer.sql
ops() { # name count statements-generator
  rm -f "$db" "$db-journal" "$db-wal" "$db-shm"
  sqlite3 "$db" "PRAGMA journal_mode=WAL; CREATE TABLE IF NOT EXISTS data(key TEXT PRIMARY KEY,value TEXT);" > /dev/null
  if [ "$1" != SetItem ]; then
    awk -v n="$4" 'BEGIN { print "BEGIN;"; for (i = 0; i < n; i++) printf "REPLACE INTO data (key, value) VALUES (%ck%d%c,%cvalue %d%c);\n", 39, i, 39, 39, i, 39; print "COMMIT;" }' | sqlite3 "$db"
  fi
  awk -v n="$2" "BEGIN { print \"PRAGMA synchronous=NORMAL;\"; for (i = 0; i < n; i++) $3 }" > "$sql"
  local start end
  start=$(date +%s.%N); sqlite3 "$db" < "$sql" > /dev/null; end=$(date +%s.%N)
  awk -v name="$1" -v n="$5" -v s="$start" -v e="$end" 'BEGIN { printf "sqlite3 %s ops/s=%.0f\n", name, n / (e - s) }'
}
ops SetItem 2000 'printf "REPLACE INTO data (key, value) VALUES (%ck%d%c,%cvalue%c);\n", 39, i % 1000, 39, 39, 39' 0 2000
ops GetItem 20000 'printf "SELECT value FROM data WHERE key=%ck%d%c;\n", 39, i % 1000, 39' 1000 20000
ops Length 20000 'print "SELECT COUNT(*) FROM data;"' 1000 20000
ops KeyWalk/1000 1000 'printf "SELECT key FROM data ORDER BY ROWID ASC LIMIT 1 OFFSET %d;\n", i' 1000 1000
rm -f "$db" "$db-journal" "$db-wal" "$db-shm" "$sql"
