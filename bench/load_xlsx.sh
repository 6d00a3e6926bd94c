#!/bin/sh
# The 1M-row, 8-column data of bench/load_csv.py written once as .xlsx by the fixture script
# (texts as shared strings, and again as inline strings), loaded into an empty typed SQLite
# table by `quillmoor session=<.xlf>` against the same rows loaded from the CSV file by
# quillmoor, interleaved, each into a fresh copy of the database; then a 4M-row workbook once.
# Prints each goal with its figures and whether it was met: xlsx / csv at 1.2 or below in wall
# and CPU time (medians of at least 3), the same for the inline-strings workbook, peak resident
# memory at 1M and 4M rows flat and at most 40 MiB; the load average before and after.
# Arguments go to load_xlsx.py (--rows, --runs, --big-rows, --baseline: another build timed on the
# workbook in the same rounds). With QUILLMOOR set, that program is timed and nothing is built.
set -eu
cd "$(dirname "$0")/.."
. bench/program.sh
exec python3 bench/load_xlsx.py --quillmoor "$QUILLMOOR" --work "$PWD/build/load_xlsx" "$@"
