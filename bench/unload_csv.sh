#!/bin/sh
# A 1M-row, 8-column SQLite table unloaded into CSV by quillmoor (a .uld
# session file) against `sqlite3 -csv -header <db> "select * from T"`,
# several interleaved runs each. Goal: the median ratio quillmoor / sqlite3
# at 1.0 or below, with the unload's peak resident memory under 64 MiB and no
# higher for a 4M-row table. Arguments go to unload.py (--rows, --runs,
# --memory-rows); unload_formats.sh runs the same script with --mode formats.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
# Only the program is needed: a Release build without tests or benchmarks.
BUILD=build/release
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQM_BUILD_TESTS=OFF >/dev/null
cmake --build "$BUILD" -j3 --target quillmoor
exec python3 bench/unload.py --mode csv --quillmoor "$PWD/$BUILD/app/quillmoor" --work "$PWD/build/unload" "$@"
