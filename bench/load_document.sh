#!/bin/sh
# An XML document of about 130 MB and a JSON array of about 100 MB loaded into an empty typed
# SQLite table by quillmoor (a session file, Append). Goal: peak resident memory at most 1.3
# times the file's size, the time no worse than BASELINE's (another build of quillmoor, run in
# the same rounds when set). Arguments go to load_document.py (--xml-rows, --json-rows, --runs,
# --only). QUILLMOOR may name a build to measure.
set -eu
cd "$(dirname "$0")/.."
. bench/program.sh
exec python3 bench/load_document.py --quillmoor "$QUILLMOOR" ${BASELINE:+--baseline "$BASELINE"} \
    --work "$PWD/build/load_document" "$@"
