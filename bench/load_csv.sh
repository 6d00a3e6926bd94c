#!/bin/sh
# A 1M-row, 8-column CSV file loaded into an empty typed SQLite table by
# quillmoor (a session file, Append) against the SQLite shell's own
# ".import --csv", several interleaved runs each. Goal: the median ratio
# quillmoor / sqlite3 at 1.0 or below, with the load's peak resident memory
# under 64 MiB and no higher for a 4M-row file. Arguments go to load_csv.py
# (--rows, --runs, --memory-rows).
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
BUILD=build/bench
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQM_BUILD_BENCH=ON -DQM_BUILD_TESTS=OFF >/dev/null
cmake --build "$BUILD" -j8 --target quillmoor
exec python3 bench/load_csv.py --quillmoor "$PWD/$BUILD/app/quillmoor" --work "$PWD/$BUILD/load_csv" "$@"
