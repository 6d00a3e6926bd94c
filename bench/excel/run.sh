#!/bin/sh
# Builds and runs the workbook engine's benchmarks.
set -eu
cd "$(dirname "$0")/../.."
. bench/group.sh
bench_build qm_excel_mask_bench
bench_build qm_excel_cellstore_bench
"$BENCH_BUILD/bench/excel/qm_excel_mask_bench" "$@"
"$BENCH_BUILD/bench/excel/qm_excel_cellstore_bench" "$@"
