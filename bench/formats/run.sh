#!/bin/sh
# Builds and runs the text reader benchmark over a generated 1M-row CSV file.
set -eu
cd "$(dirname "$0")/../.."
. bench/group.sh
bench_build qm_formats_bench
exec "$BENCH_BUILD/bench/formats/qm_formats_bench" "$@"
