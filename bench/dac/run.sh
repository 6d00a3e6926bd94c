#!/bin/sh
# Array binding through TUniQuery into SQLite against a hand-written sqlite3
# loop in one transaction, in the same run. The goal: the first at no less
# than 80% of the second's rows per second.
set -eu
cd "$(dirname "$0")/../.."
./scripts/install-deps.sh
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQM_BUILD_BENCH=ON -DQM_BUILD_TESTS=OFF >/dev/null
cmake --build build/bench -j8 --target bench_dac_array_insert
# Repetitions interleaved, so that the load of the machine hits both alike.
exec build/bench/bench/dac/bench_dac_array_insert --benchmark_repetitions=5 \
    --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true "$@"
