#!/bin/sh
# 1M rows of 8 mixed columns given as text to the Sqlite writer (the Oracle
# writer's logic: array binding in batches of 1000) against the data-access
# layer's own array binding of the same rows as values, in the same run. The
# goal: the writer within 1.3 times the layer's time (compare the medians).
set -eu
cd "$(dirname "$0")/../.."
./scripts/install-deps.sh
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQM_BUILD_BENCH=ON -DQM_BUILD_TESTS=OFF >/dev/null
cmake --build build/bench -j8 --target bench_database_writer
# Repetitions interleaved, so that the load of the machine hits both alike.
exec build/bench/bench/database/bench_database_writer --benchmark_repetitions=5 \
    --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true "$@"
