#!/bin/sh
# The 8-column SQLite table of unload.py, 524,280 rows (8 sheets of 65,535 rows and a header),
# unloaded into a new .xls by quillmoor (a .uld session file) against xlwt writing the same cells
# from the same table, interleaved rounds (medians of 5, CPU beside wall, the load average).
# Goals: peak resident memory at most 64 MiB and at most 3 µs per row. Arguments go to
# unload_xls.py (--rows, --runs, --baseline PROGRAM: another build run in each round too).
# QUILLMOOR may name a build to measure.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh python3-xlwt
. bench/program.sh
WORK="$PWD/build/unload_xls"
mkdir -p "$WORK"
exec python3 bench/unload_xls.py --quillmoor "$QUILLMOOR" --work "$WORK" "$@"
