#!/bin/sh
# Builds and runs the JSON row reader benchmark over generated JSON Lines files
# of 1M and 2M records (about 190 and 380 MB, written to the temporary folder).
set -eu
cd "$(dirname "$0")/../.."
./scripts/install-deps.sh
BUILD=build/bench
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQM_BUILD_BENCH=ON -DQM_BUILD_TESTS=OFF >/dev/null
cmake --build "$BUILD" -j8 --target qm_json_reader_bench
exec "$BUILD/bench/json/qm_json_reader_bench" "$@"
