"""Reads every cell value of the first sheet with openpyxl's read-only mode (the yardstick of
the package read benchmark). Prints "<seconds> <cells> <checksum>"."""
import sys
import time

import openpyxl

start = time.monotonic()
wb = openpyxl.load_workbook(sys.argv[1], read_only=True)
ws = wb.worksheets[0]
cells = 0
checksum = 0.0
for row in ws.iter_rows():
    for cell in row:
        cells += 1
        value = cell.value
        if isinstance(value, (int, float)):
            checksum += value
        elif value is not None:
            checksum += len(str(value))
wb.close()
print("%.3f %d %r" % (time.monotonic() - start, cells, checksum))
