#!/bin/sh
# Builds and runs the text page's preview benchmark (CSV of 1 MB and 1 GB) and
# the "View Data" benchmark (SQLite tables of 100 and 1M rows). Generated data
# stays in build/bench/data. Usage: bench/ui/preview.sh [preview|viewdata|all]
set -eu
cd "$(dirname "$0")/../.."
. bench/group.sh
bench_build qm_PreviewBench
exec "$BENCH_BUILD/bench/ui/qm_PreviewBench" "${1:-all}" build/bench/data
