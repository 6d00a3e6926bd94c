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
# Only the program is timed: it is built as ./run.sh builds it, without the
# benchmark groups and the comparison libraries some of them need.
BUILD=build/release
export CCACHE_BASEDIR="$PWD"
export CCACHE_NOHASHDIR=1
if [ ! -f "$BUILD/build.ninja" ]; then
    cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQM_BUILD_TESTS=OFF \
        -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache >/dev/null
fi
cmake --build "$BUILD" -j "$(nproc)" --target quillmoor
exec python3 bench/load_csv.py --quillmoor "$PWD/$BUILD/app/quillmoor" --work "$PWD/build/load_csv" "$@"
