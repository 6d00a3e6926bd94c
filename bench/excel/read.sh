#!/bin/sh
# .xlsx reading: the workbook component reads a generated 200,000 x 8 workbook (numbers, shared
# strings, dates with format 14, inline strings, booleans, formulas) and renders every cell's
# formatted text; openpyxl's read-only mode iterates every value of the same file in the same
# run. Then 1M and 2M rows for the time per cell and the peak memory per cell.
#   read.sh [RUNS]   (default 3)
set -eu
cd "$(dirname "$0")/../.."
. bench/group.sh
RUNS=${1:-3}
bench_build qm_excel_xlsx_read_bench python3-openpyxl
DATA=build/bench_data/excel
mkdir -p "$DATA"
for rows in 200000 1000000 2000000; do
    [ -f "$DATA/read_$rows.xlsx" ] || /usr/bin/python3 bench/excel/make_xlsx.py "$DATA/read_$rows.xlsx" "$rows"
done
BENCH="$BENCH_BUILD/bench/excel/qm_excel_xlsx_read_bench"
echo "== 200,000 x 8"
"$BENCH" "$DATA/read_200000.xlsx" "$RUNS"
/usr/bin/python3 - "$DATA/read_200000.xlsx" "$RUNS" <<'PY'
import subprocess, sys
times = []
for _ in range(int(sys.argv[2])):
    out = subprocess.run(["/usr/bin/python3", "bench/excel/read_openpyxl.py", sys.argv[1]],
                         check=True, capture_output=True, text=True).stdout.split()
    times.append(float(out[0]))
    cells = int(out[1])
times.sort()
median = times[len(times) // 2]
print("openpyxl read-only: %.3f s median of %d, %d cells, %.0f cells/s" % (median, len(times), cells, cells / median))
PY
for rows in 1000000 2000000; do
    echo "== $rows x 8"
    "$BENCH" "$DATA/read_$rows.xlsx" 1
done
