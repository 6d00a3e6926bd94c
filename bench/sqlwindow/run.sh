#!/bin/sh
# Builds and runs the SQL window's benchmark: `select * from <table>` of 1M and
# of 100 rows (8 mixed columns) through TSqlForm.RunSql until the grid holds its
# first screen, with the record count off and on, beside libsqlite3's own
# count of the same query; then the last row scrolled to and a copy of 100k rows.
set -eu
cd "$(dirname "$0")/../.."
. bench/group.sh
bench_build qm_SqlWindowBench
exec "$BENCH_BUILD/bench/sqlwindow/qm_SqlWindowBench" --benchmark_repetitions=5 \
    --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true "$@"
