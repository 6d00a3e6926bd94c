#!/bin/sh
# The workbook engine's benchmarks, each against its yardstick in the same run. The yardstick
# libraries are installed here only; the program never links them.
#   run.sh xml   the package XML reader (against libexpat) and writer (against libxlsxwriter)
#   run.sh zip   ZIP members (against plain zlib loops) and whole packages (against openpyxl's
#                read-only mode and libxlsxwriter), with peak memory
set -eu
cd "$(dirname "$0")/../.."
. bench/group.sh
YARDSTICKS="libexpat1-dev libxlsxwriter-dev python3-openpyxl"
case "${1:-xml}" in
    xml)
        bench_build qm_excel_xml_bench $YARDSTICKS
        exec "$BENCH_BUILD"/bench/excel/qm_excel_xml_bench --benchmark_repetitions=5 \
            --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true
        ;;
    zip)
        bench_build qm_excel_zip_bench $YARDSTICKS
        "$BENCH_BUILD"/bench/excel/qm_excel_zip_bench --benchmark_repetitions=5 \
            --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true
        mkdir -p build/bench_data/excel
        exec /usr/bin/python3 bench/excel/packages.py "$BENCH_BUILD"/bench/excel/qm_excel_zip_bench \
            build/bench_data/excel "${2:-3}"
        ;;
    *) echo "usage: $0 [xml|zip]" >&2; exit 2 ;;
esac
