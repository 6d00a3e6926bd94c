#!/bin/sh
# Builds and runs the block text reader and line counter benchmarks over
# generated CSV files (100 MB in memory, 1 GiB streamed from the file).
set -eu
cd "$(dirname "$0")/../.."
. bench/group.sh
bench_build qm_textio_bench
exec "$BENCH_BUILD/bench/textio/qm_textio_bench" "$@"
