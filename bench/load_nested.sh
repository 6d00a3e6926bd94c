#!/bin/sh
# JSON Lines and XML files loaded into an empty typed SQLite table by quillmoor
# (a session file, Append) at 1x, 2x and 4x their rows (1M JSON Lines, 600k XML
# rows at 1x). Goal: linear in size, the time per row flat. Arguments go to
# load_nested.py (--json-rows, --xml-rows, --factors).
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
BUILD=build/release
export CCACHE_BASEDIR="$PWD"
export CCACHE_NOHASHDIR=1
if [ ! -f "$BUILD/build.ninja" ]; then
    cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQM_BUILD_TESTS=OFF \
        -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache >/dev/null
fi
cmake --build "$BUILD" -j "$(nproc)" --target quillmoor
exec python3 bench/load_nested.py --quillmoor "$PWD/$BUILD/app/quillmoor" --work "$PWD/build/load_nested" "$@"
