#!/bin/sh
# Builds and runs the text reader benchmark over a generated 1M-row CSV file.
set -eu
cd "$(dirname "$0")/../.."
./scripts/install-deps.sh
BUILD=build/bench
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQM_BUILD_BENCH=ON -DQM_BUILD_TESTS=OFF >/dev/null
cmake --build "$BUILD" -j8 --target qm_formats_bench
exec "$BUILD/bench/formats/qm_formats_bench" "$@"
