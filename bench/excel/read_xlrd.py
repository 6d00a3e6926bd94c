"""Times xlrd (a reader we did not write) on an .xls workbook: open_workbook plus every cell
value, the median of RUNS runs, and the peak resident memory of this process.

Usage: read_xlrd.py FILE [RUNS]
"""
import resource
import statistics
import sys
import time

import xlrd


def read(path):
    book = xlrd.open_workbook(path, on_demand=False)
    cells = 0
    total = 0.0
    for sheet in book.sheets():
        for r in range(sheet.nrows):
            for value in sheet.row_values(r):
                cells += 1
                total += len(value) if isinstance(value, str) else value
    return cells


def main(path, runs):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        cells = read(path)
        times.append(time.perf_counter() - start)
    peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024.0
    print("xlrd %s: cells %d, median %.0f ms over %d runs, peak RSS %.0f MiB"
          % (xlrd.__VERSION__, cells, statistics.median(times) * 1000, runs, peak))


if __name__ == "__main__":
    main(sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 3)
