#!/bin/sh
# The workbook engine's benchmarks; those with a yardstick run against it in the same run. The
# yardstick libraries are installed here only; the program never links them.
#   run.sh [mask|cellstore|records|xml|zip|all]   (default: all)
#   records  every record of a 100 MB workbook stream in a compound file, plain and encrypted,
#            with peak memory
#   xml   the package XML reader (against libexpat) and writer (against libxlsxwriter)
#   zip   ZIP members (against plain zlib loops) and whole packages (against openpyxl's read-only
#         mode and libxlsxwriter), with peak memory; a second argument sets the runs (3)
set -eu
cd "$(dirname "$0")/../.."
. bench/group.sh
YARDSTICKS="libexpat1-dev libxlsxwriter-dev python3-openpyxl"
run_mask() {
    bench_build qm_excel_mask_bench
    "$BENCH_BUILD/bench/excel/qm_excel_mask_bench"
}
run_cellstore() {
    bench_build qm_excel_cellstore_bench
    "$BENCH_BUILD/bench/excel/qm_excel_cellstore_bench"
}
run_records() {
    bench_build qm_excel_records_bench
    mkdir -p build/bench_data/excel
    "$BENCH_BUILD/bench/excel/qm_excel_records_bench" generate build/bench_data/excel
    "$BENCH_BUILD/bench/excel/qm_excel_records_bench" build/bench_data/excel --benchmark_repetitions=3 \
        --benchmark_report_aggregates_only=true
}
run_xml() {
    bench_build qm_excel_xml_bench $YARDSTICKS
    "$BENCH_BUILD"/bench/excel/qm_excel_xml_bench --benchmark_repetitions=5 \
        --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true
}
run_zip() {
    bench_build qm_excel_zip_bench $YARDSTICKS
    "$BENCH_BUILD"/bench/excel/qm_excel_zip_bench --benchmark_repetitions=5 \
        --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true
    mkdir -p build/bench_data/excel
    /usr/bin/python3 bench/excel/packages.py "$BENCH_BUILD"/bench/excel/qm_excel_zip_bench \
        build/bench_data/excel "$1"
}
case "${1:-all}" in
    mask) run_mask ;;
    cellstore) run_cellstore ;;
    records) run_records ;;
    xml) run_xml ;;
    zip) run_zip "${2:-3}" ;;
    all) run_mask; run_cellstore; run_records; run_xml; run_zip 3 ;;
    *) echo "usage: $0 [mask|cellstore|records|xml|zip|all]" >&2; exit 2 ;;
esac
