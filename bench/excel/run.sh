#!/bin/sh
# The workbook engine's benchmarks, each against its yardstick in the same run. The yardstick
# libraries are installed here only; the program never links them.
#   run.sh xml   the package XML reader (against libexpat) and writer (against libxlsxwriter)
set -eu
cd "$(dirname "$0")/../.."
. bench/group.sh
case "${1:-xml}" in
    xml)
        bench_build qm_excel_xml_bench libexpat1-dev libxlsxwriter-dev
        exec "$BENCH_BUILD"/bench/excel/qm_excel_xml_bench --benchmark_repetitions=5 \
            --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true
        ;;
    *) echo "usage: $0 [xml]" >&2; exit 2 ;;
esac
