#!/bin/sh
# .xlsx writing: the workbook component fills 1M rows x 8 cells (four numbers, two dates with
# format 14, two texts of which one repeats) and saves them; libxlsxwriter writes the same cells
# in constant_memory mode in the same run (the yardstick). Then 2M rows for the time per row.
# Medians of RUNS; the load is printed first and last.
#   write.sh [RUNS]   (default 3)
set -eu
cd "$(dirname "$0")/../.."
. bench/group.sh
RUNS=${1:-3}
bench_build qm_excel_xlsx_write_bench libxlsxwriter-dev
cmake --build "$BENCH_BUILD" -j "$(nproc)" --target qm_excel_xlsxwriter_write
DATA=build/bench_data/excel
mkdir -p "$DATA/xlsxwriter_tmp"
echo "load: $(uptime)"
for rows in 1000000 2000000; do
    echo "== $rows x 8"
    "$BENCH_BUILD/bench/excel/qm_excel_xlsx_write_bench" "$rows" "$DATA/write_$rows.xlsx" "$RUNS"
    /usr/bin/python3 - "$BENCH_BUILD/bench/excel/qm_excel_xlsxwriter_write" "$rows" "$DATA/write_lxw_$rows.xlsx" \
        "$DATA/xlsxwriter_tmp" "$RUNS" <<'PY'
import subprocess, sys
exe, rows, out, tmp, runs = sys.argv[1:6]
times = sorted(float(subprocess.run([exe, rows, out, tmp], check=True, capture_output=True, text=True).stdout)
               for _ in range(int(runs)))
median = times[len(times) // 2]
print("libxlsxwriter constant_memory: %.3f s median of %d (%.3f us/row)" % (median, len(times), median * 1e6 / int(rows)))
PY
done
echo "load: $(uptime)"
