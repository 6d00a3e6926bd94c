#!/usr/bin/env python3
"""Times unloads of a SQLite table into a new .xlsx workbook.

The 1M-row, 8-column table of unload.py, unloaded by `quillmoor session=<.uld>` (Excel
destination, a new workbook, sheet "Data") against the C yardstick, which reads the same
table through sqlite3 and writes the same cells with libxlsxwriter in constant-memory mode,
interleaved in one run. Prints every run, the median ratio (goal 0.5 or below) and the
unload's peak resident memory, then once for a 4M-row table (four sheets): no higher.
"""
import argparse
import os
import sys

from load_csv import compare, timed
from unload import excel_session, prepare


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--quillmoor", required=True)
    ap.add_argument("--yardstick", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--rows", type=int, default=1000000)
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--memory-rows", type=int, default=4000000,
                    help="a table this long is unloaded once to compare peak memory (0: skip)")
    a = ap.parse_args()
    os.makedirs(a.work, exist_ok=True)

    def unload(db, rows):
        out = os.path.join(a.work, "out.xlsx")
        if os.path.exists(out):
            os.remove(out)
        uld = os.path.join(a.work, "unload_xlsx.uld")
        excel_session(uld, db, out, "RecordLimit=1048576\r\n")
        log = os.path.join(a.work, "run.log")
        result = timed([a.quillmoor, "session=" + uld, "logfile=" + log], a.work)
        with open(log, encoding="utf-8", errors="replace") as f:
            if "Total Convert Records: %d" % rows not in f.read():
                sys.exit("quillmoor did not unload %d rows; see %s" % (rows, log))
        return result

    def yardstick(db):
        return timed([a.yardstick, db, "T", os.path.join(a.work, "yardstick.xlsx")], a.work)

    db = prepare(a.work, a.rows)
    compare(a.runs, a.rows, "libxlsxwriter", lambda: unload(db, a.rows), lambda: yardstick(db))
    print("(goal for .xlsx: ratio <= 0.5)")
    if a.memory_rows:
        big = prepare(a.work, a.memory_rows)
        _, peak, _ = unload(big, a.memory_rows)
        print("peak resident memory at %d rows: %.1f MiB (goal: under 64 MiB, no more than at %d rows)"
              % (a.memory_rows, peak / 1024, a.rows))


if __name__ == "__main__":
    main()
