#!/bin/sh
# Array binding through TUniQuery into SQLite against a hand-written sqlite3
# loop in one transaction, in the same run. The goal: the first at no less
# than 80% of the second's rows per second.
set -eu
cd "$(dirname "$0")/../.."
. bench/group.sh
bench_build bench_dac_array_insert
exec "$BENCH_BUILD"/bench/dac/bench_dac_array_insert --benchmark_repetitions=5 \
    --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true "$@"
