#!/bin/sh
# A 1M-row, 8-column SQLite table (that of unload.py) unloaded into a new .xlsx by quillmoor
# (a .uld session file) against a small C program that reads the same table through sqlite3
# and writes the same cells with libxlsxwriter in constant-memory mode, interleaved runs.
# Goal: the median ratio quillmoor / yardstick at 0.5 or below, with the unload's peak
# resident memory under 64 MiB and no higher for a 4M-row table (four sheets). Arguments go
# to unload_xlsx.py (--rows, --runs, --memory-rows). QUILLMOOR may name a build to measure.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh libxlsxwriter-dev
. bench/program.sh
WORK="$PWD/build/unload_xlsx"
mkdir -p "$WORK"
cc -O2 -o "$WORK/unload_xlsx_yardstick" bench/unload_xlsx_yardstick.c \
    $(pkg-config --cflags --libs xlsxwriter sqlite3)
exec python3 bench/unload_xlsx.py --quillmoor "$QUILLMOOR" --yardstick "$WORK/unload_xlsx_yardstick" \
    --work "$WORK" "$@"
