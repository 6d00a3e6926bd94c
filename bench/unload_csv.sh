#!/bin/sh
# A 1M-row, 8-column SQLite table unloaded into CSV by quillmoor (a .uld
# session file) against `sqlite3 -csv -header <db> "select * from T"`,
# several interleaved runs each. Goal: the median ratio quillmoor / sqlite3
# at 0.7 or below, with the unload's peak resident memory under 64 MiB and no
# higher for a 4M-row table. Arguments go to unload.py (--rows, --runs,
# --memory-rows); unload_formats.sh runs the same script with --mode formats.
set -eu
cd "$(dirname "$0")/.."
. bench/program.sh
exec python3 bench/unload.py --mode csv --quillmoor "$QUILLMOOR" --work "$PWD/build/unload" "$@"
