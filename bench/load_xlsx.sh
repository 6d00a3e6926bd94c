#!/bin/sh
# The 1M-row, 8-column data of bench/load_csv.py written once as .xlsx by the fixture script,
# loaded into an empty typed SQLite table by `quillmoor session=<.xlf>` against the same rows
# loaded from the CSV file by quillmoor, interleaved, each into a fresh copy of the database.
# Goals: median ratio xlsx / csv at 1.2 or below (medians of 5); the time per row at 4M rows no
# more than at 1M; peak resident memory under 64 MiB, reported at 1M and 4M rows.
# Arguments go to load_xlsx.py (--rows, --runs, --big-rows, --baseline: another build timed on the
# workbook in the same rounds). With QUILLMOOR set, that program is timed and nothing is built.
set -eu
cd "$(dirname "$0")/.."
. bench/program.sh
exec python3 bench/load_xlsx.py --quillmoor "$QUILLMOOR" --work "$PWD/build/load_xlsx" "$@"
