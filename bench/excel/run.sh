#!/bin/sh
# The workbook engine's benchmarks; those with a yardstick run against it in the same run. The
# yardstick libraries are installed here only; the program never links them.
#   run.sh [mask|cellstore|xml|all]   (default: all)
set -eu
cd "$(dirname "$0")/../.."
. bench/group.sh
run_mask() {
    bench_build qm_excel_mask_bench
    "$BENCH_BUILD/bench/excel/qm_excel_mask_bench"
}
run_cellstore() {
    bench_build qm_excel_cellstore_bench
    "$BENCH_BUILD/bench/excel/qm_excel_cellstore_bench"
}
run_xml() {
    bench_build qm_excel_xml_bench libexpat1-dev libxlsxwriter-dev
    "$BENCH_BUILD"/bench/excel/qm_excel_xml_bench --benchmark_repetitions=5 \
        --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true
}
case "${1:-all}" in
    mask) run_mask ;;
    cellstore) run_cellstore ;;
    xml) run_xml ;;
    all) run_mask; run_cellstore; run_xml ;;
    *) echo "usage: $0 [mask|cellstore|xml|all]" >&2; exit 2 ;;
esac
