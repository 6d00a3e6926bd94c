#!/usr/bin/env python3
"""Times unloads of a SQLite table into a new .xls workbook.

The table of unload.py (524,280 rows by default: 8 full sheets of 65,535 rows and a header),
unloaded by `quillmoor session=<.uld>` (Excel destination, a new workbook, sheet "Data")
against xlwt (run by /usr/bin/python3) reading the same table through sqlite3 and writing the
same cells (numbers for the numeric columns, texts for the rest, a header on each sheet of
65,536 rows), interleaved in each round, with --baseline another build of quillmoor too. Prints
every run with the load average, the medians of wall and CPU time, µs per row, the peak
resident memory, and each goal (at most 64 MiB, at most 3 µs per row) with whether it was met.
"""
import argparse
import os
import statistics
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from load_csv import timed  # noqa: E402
from unload import excel_session, prepare  # noqa: E402

PYTHON = "/usr/bin/python3"
XLWT = r"""
import sqlite3, sys, xlwt
db, out = sys.argv[1:3]
book = xlwt.Workbook(encoding="utf-8")
c = sqlite3.connect(db)
cur = c.execute("select * from T")
names = [d[0] for d in cur.description]
numeric = [True, True, True, True, False, False, False, False]
sheet, r, n = None, 65536, 0
for row in cur:
    if r == 65536:
        n += 1
        sheet = book.add_sheet("Data" if n == 1 else "Data_%d" % n)
        for i, name in enumerate(names):
            sheet.write(0, i, name)
        r = 1
    out_row = sheet.row(r)
    for i, v in enumerate(row):
        if v is None or v == "":
            continue
        out_row.write(i, float(v) if numeric[i] else str(v))
    r += 1
    if r % 4096 == 0:
        sheet.flush_row_data()
book.save(out)
"""


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--quillmoor", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--baseline", help="another build of quillmoor, run in each round too")
    ap.add_argument("--rows", type=int, default=8 * 65535)
    ap.add_argument("--runs", type=int, default=5)
    a = ap.parse_args()
    os.makedirs(a.work, exist_ok=True)
    db = prepare(a.work, a.rows)

    def unload(program, name):
        out = os.path.join(a.work, name + ".xls")
        if os.path.exists(out):
            os.remove(out)
        uld = os.path.join(a.work, name + ".uld")
        excel_session(uld, db, out)
        log = os.path.join(a.work, name + ".log")
        if os.path.exists(log):
            os.remove(log)
        result = timed([program, "session=" + uld, "logfile=" + log], a.work)
        with open(log, encoding="utf-8", errors="replace") as f:
            if "Total Convert Records: %d" % a.rows not in f.read():
                sys.exit("%s did not unload %d rows; see %s" % (program, a.rows, log))
        return result

    def xlwt():
        return timed([PYTHON, "-c", XLWT, db, os.path.join(a.work, "xlwt.xls")], a.work)

    contenders = [("quillmoor", lambda: unload(a.quillmoor, "out")), ("xlwt", xlwt)]
    if a.baseline:
        contenders.append(("baseline", lambda: unload(a.baseline, "baseline")))
    results = {name: [] for name, _ in contenders}
    for run in range(a.runs):
        # Interleaved, so that the load of the machine hits all alike.
        line = []
        for name, run_one in contenders:
            r = run_one()
            results[name].append(r)
            line.append("%s %.3f s (CPU %.2f s, %.1f MiB peak)" % (name, r[0], r[2], r[1] / 1024))
        print("run %d: %s; load %s" % (run + 1, ", ".join(line), " ".join("%.2f" % v for v in os.getloadavg())),
              flush=True)
    print("load average: %s" % " ".join("%.2f" % v for v in os.getloadavg()))
    for name, runs in results.items():
        wall = statistics.median(r[0] for r in runs)
        cpu = statistics.median(r[2] for r in runs)
        peak = max(r[1] for r in runs) / 1024
        print("%s: median %.3f s (CPU %.2f s) = %.2f µs/row (CPU %.2f µs/row), peak RSS %.1f MiB"
              % (name, wall, cpu, wall * 1e6 / a.rows, cpu * 1e6 / a.rows, peak))
    runs = results["quillmoor"]
    wall = statistics.median(r[0] for r in runs)
    peak = max(r[1] for r in runs) / 1024
    per_row = wall * 1e6 / a.rows
    print(".xls write %s rows: peak RSS %.1f MiB (goal <= 64 MiB: %s), %.2f µs/row (goal <= 3 µs/row: %s); "
          "xlwt %.1f MiB, %.2f µs/row"
          % ("{:,}".format(a.rows), peak, "met" if peak <= 64 else "not met", per_row,
             "met" if per_row <= 3 else "not met", max(r[1] for r in results["xlwt"]) / 1024,
             statistics.median(r[0] for r in results["xlwt"]) * 1e6 / a.rows))


if __name__ == "__main__":
    main()
