#!/bin/sh
# JSON Lines and XML files loaded into an empty typed SQLite table by quillmoor
# (a session file, Append) at 1x, 2x and 4x their rows (1M JSON Lines, 600k XML
# rows at 1x). Goal: linear in size, the time per row flat. Arguments go to
# load_nested.py (--json-rows, --xml-rows, --factors).
set -eu
cd "$(dirname "$0")/.."
. bench/program.sh
exec python3 bench/load_nested.py --quillmoor "$QUILLMOOR" --work "$PWD/build/load_nested" "$@"
