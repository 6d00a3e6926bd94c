#!/bin/sh
# A 1M-row, 8-column CSV file loaded into an empty typed SQLite table by
# quillmoor (a session file, Append) against the SQLite shell's own
# ".import --csv", several interleaved runs each. Goal: the median ratio
# quillmoor / sqlite3 at 1.0 or below, with the load's peak resident memory
# under 64 MiB and no higher for a 4M-row file. Arguments go to load_csv.py
# (--rows, --runs, --memory-rows).
set -eu
cd "$(dirname "$0")/.."
. bench/program.sh
exec python3 bench/load_csv.py --quillmoor "$QUILLMOOR" --work "$PWD/build/load_csv" "$@"
