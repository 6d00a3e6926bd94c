#!/bin/sh
# Installs what is missing, builds the release program and runs it with the given arguments.
set -eu
ROOT="$(cd "$(dirname "$0")" && pwd)"
"$ROOT/scripts/install-deps.sh" >&2

BUILD="$ROOT/build/release"
export CCACHE_BASEDIR="$ROOT"
export CCACHE_NOHASHDIR=1
# What the precompiled headers need of ccache to cache the files that use them.
export CCACHE_SLOPPINESS=pch_defines,time_macros
if [ ! -f "$BUILD/build.ninja" ]; then
    cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQM_BUILD_TESTS=OFF \
        -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache >&2
fi
cmake --build "$BUILD" -j "$(nproc)" --target quillmoor >&2
# The example's database is made from its script the first time.
EXAMPLE_DB="$ROOT/examples/employees.db"
if [ ! -f "$EXAMPLE_DB" ]; then
    "$BUILD/app/quillmoor" dbtype=Sqlite database="$EXAMPLE_DB" sql="$ROOT/examples/employees.sql" ||
        echo "run.sh: could not create $EXAMPLE_DB" >&2
fi
exec "$BUILD/app/quillmoor" "$@"
