#!/bin/sh
# Builds and runs the column map benchmark: fill, save and validate of a map of
# 2,000 and of 20,000 source columns. Goal: the large map within 12 times the small one.
set -eu
cd "$(dirname "$0")/../.."
. bench/group.sh
bench_build qm_ColumnMapBench
exec "$BENCH_BUILD/bench/ui/qm_ColumnMapBench" "$@"
