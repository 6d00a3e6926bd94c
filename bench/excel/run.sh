#!/bin/sh
# The workbook engine's benchmarks; those with a yardstick run against it in the same run. The
# yardstick libraries are installed here only; the program never links them.
#   run.sh [mask|cellstore|records|xls_read|xls_write|xml|zip|sheet_parse|all]   (default: all)
#   records  every record of a 100 MB workbook stream in a compound file, plain and encrypted,
#            with peak memory
#   xls_read  a 4 x 65,536 x 8 .xls workbook into the model and through DirectRead (against
#            xlrd's open_workbook and every cell value), each with its peak memory
#   xls_write  the same workbook (1, 2 and 4 sheets) from the model into a file (against xlwt
#            writing the same values), CPU time and the write's own peak memory
#   xml   the package XML reader (against libexpat) and writer (against libxlsxwriter)
#   zip   ZIP members (against plain zlib loops) and whole packages (against openpyxl's read-only
#         mode and libxlsxwriter), with peak memory; a second argument sets the runs (3)
#   sheet_parse  a 1M x 8 worksheet part through the SpreadsheetML document (against pugixml),
#         allocations per cell, and peak memory of 1M and 4M rows read from a stream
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
run_xls_read() {
    bench_build qm_excel_xls_read_bench python3-xlrd
    mkdir -p build/bench_data/excel
    "$BENCH_BUILD/bench/excel/qm_excel_xls_read_bench" generate build/bench_data/excel
    for mode in BM_ReadFromFile BM_DirectRead; do
        "$BENCH_BUILD/bench/excel/qm_excel_xls_read_bench" build/bench_data/excel --benchmark_filter="$mode" \
            --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
    done
    /usr/bin/python3 bench/excel/read_xlrd.py build/bench_data/excel/book.xls 3
}
run_xls_write() {
    bench_build qm_excel_xls_write_bench python3-xlwt
    mkdir -p build/bench_data/excel
    "$BENCH_BUILD/bench/excel/qm_excel_xls_write_bench" generate build/bench_data/excel
    "$BENCH_BUILD/bench/excel/qm_excel_xls_write_bench" build/bench_data/excel --benchmark_repetitions=3 \
        --benchmark_report_aggregates_only=true
    for sheets in 1 4; do
        /usr/bin/python3 bench/excel/write_xlwt.py build/bench_data/excel "$sheets"
    done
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
run_sheet_parse() {
    bench_build qm_excel_sheet_parse_bench libpugixml-dev
    "$BENCH_BUILD"/bench/excel/qm_excel_sheet_parse_bench --benchmark_repetitions=5 \
        --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true
    for rows in 1000000 4000000; do
        "$BENCH_BUILD"/bench/excel/qm_excel_sheet_parse_bench --stream "$rows"
    done
}
case "${1:-all}" in
    mask) run_mask ;;
    cellstore) run_cellstore ;;
    records) run_records ;;
    xls_read) run_xls_read ;;
    xls_write) run_xls_write ;;
    xml) run_xml ;;
    zip) run_zip "${2:-3}" ;;
    sheet_parse) run_sheet_parse ;;
    all) run_mask; run_cellstore; run_records; run_xls_read; run_xls_write; run_xml; run_zip 3; run_sheet_parse ;;
    *) echo "usage: $0 [mask|cellstore|records|xls_read|xls_write|xml|zip|sheet_parse|all]" >&2; exit 2 ;;
esac
