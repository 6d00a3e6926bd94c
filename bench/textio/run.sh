#!/bin/sh
# Builds and runs the block text reader and line counter benchmarks over
# generated CSV files (100 MB in memory, 1 GiB streamed from the file).
set -eu
cd "$(dirname "$0")/../.."
./scripts/install-deps.sh
BUILD=build/bench
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQM_BUILD_BENCH=ON -DQM_BUILD_TESTS=OFF >/dev/null
cmake --build "$BUILD" -j8 --target qm_textio_bench
exec "$BUILD/bench/textio/qm_textio_bench" "$@"
