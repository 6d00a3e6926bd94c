#!/bin/sh
# Builds and runs the window's benchmarks: the convert page's progress sink
# against the log sink over the same 10M-row record loop, and the first paint
# of a column grid of a million rows against one of a thousand.
set -eu
cd "$(dirname "$0")/../.."
. bench/group.sh
bench_build qm_ProgressOutputerBench
cmake --build "$BENCH_BUILD" --target qm_ColumnGridBench
"$BENCH_BUILD/bench/session/qm_ProgressOutputerBench" "$@"
exec "$BENCH_BUILD/bench/session/qm_ColumnGridBench" "$@"
