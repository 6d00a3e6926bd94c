"""Times xlwt (a writer we did not write) writing the values of the .xls benchmark workbook
(SHEETS sheets x 65,536 rows x 8 columns, the values of bench/excel/XlsBook.h) to a file: the
CPU time and wall time of one run, and the peak resident memory of this process.

Usage: write_xlwt.py DIR [SHEETS]
"""
import datetime
import resource
import sys
import time

import xlwt

ROWS, STRINGS = 65536, 50000


def write(path, sheets):
    book = xlwt.Workbook()
    date = xlwt.easyxf(num_format_str="yyyy-mm-dd")
    texts = ["text %d" % (i * 7919 % 1000003) for i in range(STRINGS)]
    for s in range(sheets):
        sheet = book.add_sheet("Sheet%d" % (s + 1))
        for row in range(ROWS):
            put = sheet.row(row).set_cell_number
            put(0, row)
            put(1, row * 3)
            put(2, row * 3 + 1)
            put(3, (row * 3 + 2) / 100)
            put(4, row * 1.125 + s)
            sheet.write(row, 5, texts[(row + s * 7) % STRINGS])
            sheet.write(row, 6, 40000 + row % 5000, date)
            sheet.write(row, 7, bool(row & 1))
    book.save(path)


def main(folder, sheets):
    cpu, wall = time.process_time(), time.perf_counter()
    write(folder + "/xlwt%d.xls" % sheets, sheets)
    cpu, wall = time.process_time() - cpu, time.perf_counter() - wall
    peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024.0
    print("xlwt %s, %d sheets: %d cells, CPU %.0f ms, wall %.0f ms, peak RSS %.0f MiB"
          % (xlwt.__VERSION__, sheets, sheets * ROWS * 8, cpu * 1000, wall * 1000, peak))


if __name__ == "__main__":
    main(sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 4)
