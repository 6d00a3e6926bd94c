#!/bin/sh
# 1M rows of 8 mixed columns given as text to the Sqlite writer (the Oracle
# writer's logic: array binding in batches of 1000) against the data-access
# layer's own array binding of the same rows as values, in the same run. The
# goal: the writer within 1.3 times the layer's time (compare the medians).
set -eu
cd "$(dirname "$0")/../.."
. bench/group.sh
bench_build bench_database_writer
exec "$BENCH_BUILD"/bench/database/bench_database_writer --benchmark_repetitions=5 \
    --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true "$@"
