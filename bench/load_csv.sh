#!/bin/sh
# A 1M-row, 8-column CSV file loaded into an empty typed SQLite table by
# quillmoor (a session file, Append) against the SQLite shell's own
# ".import --csv" and the bare typed insert loop of bench/dac over the same
# rows, several interleaved runs each. Goals: the median ratio quillmoor /
# sqlite3 at 0.7 or below and at most 1.15 times the insert loop, with the
# load's peak resident memory under 64 MiB and no higher for a 4M-row file.
# Arguments go to load_csv.py (--rows, --runs, --memory-rows).
set -eu
cd "$(dirname "$0")/.."
. bench/program.sh
. bench/group.sh
bench_build csv_insert_loop
exec python3 bench/load_csv.py --quillmoor "$QUILLMOOR" --work "$PWD/build/load_csv" \
    --insert-loop "$PWD/$BENCH_BUILD/bench/dac/csv_insert_loop" "$@"
