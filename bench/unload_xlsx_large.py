#!/usr/bin/env python3
"""Unloads a table of wide rows into an .xlsx workbook of more than 6 GiB, then reads its last row.

1M rows of an ID and 8 texts of 1,100 random characters each (which deflate cannot shrink much)
unloaded by `quillmoor session=<.uld>` into a new workbook, so the sheet member, and the package
past it, are beyond 4 GiB: ZIP64 records. openpyxl (Debian's /usr/bin/python3, read-only mode)
then reads the workbook's last row, which must equal the table's. Needs about 15 GB of disk;
everything it made is deleted at the end.
"""
import argparse
import base64
import os
import shutil
import sqlite3
import subprocess
import sys
import time

from load_csv import timed
from unload_xlsx import session

COLUMNS = 8
WIDTH = 1100


def fill(db, rows):
    with sqlite3.connect(db) as c:
        c.execute("create table T (ID integer, %s)" % ", ".join("C%d text" % i for i in range(COLUMNS)))

        def gen():
            for i in range(1, rows + 1):
                raw = base64.b64encode(os.urandom(COLUMNS * WIDTH * 3 // 4)).decode()
                yield (i,) + tuple(raw[k * WIDTH:(k + 1) * WIDTH] for k in range(COLUMNS))
        c.executemany("insert into T values (%s)" % ", ".join("?" * (COLUMNS + 1)), gen())


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--quillmoor", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--rows", type=int, default=1000000)
    a = ap.parse_args()
    os.makedirs(a.work, exist_ok=True)
    free = shutil.disk_usage(a.work).free
    need = a.rows * COLUMNS * WIDTH * 2
    if free < need * 1.2:
        sys.exit("%.1f GB free; this needs about %.1f GB" % (free / 1e9, need * 1.2 / 1e9))
    db = os.path.join(a.work, "wide.db")
    out = os.path.join(a.work, "wide.xlsx")
    try:
        print("filling %s" % db, flush=True)
        fill(db, a.rows)
        uld = os.path.join(a.work, "wide.uld")
        session(uld, db, out)
        log = os.path.join(a.work, "run.log")
        seconds, peak, cpu = timed([a.quillmoor, "session=" + uld, "logfile=" + log], a.work)
        with open(log, encoding="utf-8", errors="replace") as f:
            if "Total Convert Records: %d" % a.rows not in f.read():
                sys.exit("quillmoor did not unload %d rows; see %s" % (a.rows, log))
        size = os.path.getsize(out)
        print("unloaded %d rows into %.2f GiB in %.1f s (CPU %.1f s), peak %.1f MiB"
              % (a.rows, size / 2**30, seconds, cpu, peak / 1024), flush=True)
        with sqlite3.connect(db) as c:
            last = c.execute("select * from T order by ID desc limit 1").fetchone()
        start = time.perf_counter()
        script = ("import sys, openpyxl\n"
                  "ws = openpyxl.load_workbook(sys.argv[1], read_only=True)['Data']\n"
                  "rows, last = 0, None\n"
                  "for last in ws.iter_rows(values_only=True): rows += 1\n"
                  "print(rows, repr(last))\n")
        read = subprocess.run(["/usr/bin/python3", "-c", script, out], capture_output=True, text=True)
        if read.returncode != 0:
            sys.exit("openpyxl failed: " + read.stderr)
        rows, row = read.stdout.split(" ", 1)
        print("openpyxl read %s rows in %.0f s; its last row %s the table's"
              % (rows, time.perf_counter() - start, "equals" if eval(row) == tuple(last) else "DIFFERS FROM"))
    finally:
        for path in (db, out):
            if os.path.exists(path):
                os.remove(path)


if __name__ == "__main__":
    main()
