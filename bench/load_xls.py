#!/usr/bin/env python3
"""Times an .xls load into SQLite by quillmoor against xlrd reading the same workbook.

The workbook is written once by xlwt: 8 sheets of 65,536 rows (a header and 65,535 data rows)
by 8 columns of the kinds of bench/load_csv.py (integers, decimals, a real, a date, a date and
time, two texts). quillmoor loads every sheet ("ALL", header rows) through an .xlf session into
a fresh copy of the empty typed database; xlrd opens the workbook and takes every cell's value,
in the same rounds. Prints every run, the medians, the cells per second of each and their ratio
(goal: quillmoor at 10 times xlrd or more) and quillmoor's peak resident memory (goal: under
64 MiB).
"""
import argparse
import datetime
import os
import random
import statistics
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import load_csv  # noqa: E402
import load_xlsx  # noqa: E402

PYTHON = "/usr/bin/python3"
SHEETS = 8
ROWS = 65536  # per sheet, the header among them
COLUMNS = 8
XLRD = "import sys, xlrd\n" \
       "book = xlrd.open_workbook(sys.argv[1])\n" \
       "n = 0\n" \
       "for sheet in book.sheets():\n" \
       "    for r in range(sheet.nrows):\n" \
       "        n += len(sheet.row_values(r))\n" \
       "print(n)\n"


def generate(path):
    import xlwt  # Debian's python3-xlwt
    rnd = random.Random(42)
    book = xlwt.Workbook()
    date = xlwt.easyxf(num_format_str="YYYY-MM-DD")
    stamp = xlwt.easyxf(num_format_str="YYYY-MM-DD HH:MM:SS")
    price = xlwt.easyxf(num_format_str="0.00")
    header = ["ID", "QTY", "PRICE", "RATE", "SOLD", "STAMP", "NAME", "NOTE"]
    key = 0
    for s in range(SHEETS):
        sheet = book.add_sheet("S%d" % (s + 1))
        for c, name in enumerate(header):
            sheet.write(0, c, name)
        for r in range(1, ROWS):
            key += 1
            row = sheet.row(r)
            row.write(0, key)
            row.write(1, rnd.randint(1, 500))
            row.write(2, rnd.randint(1, 99999) + rnd.randint(0, 99) / 100.0, price)
            row.write(3, round(rnd.random(), 4))
            row.write(4, datetime.date(rnd.randint(2000, 2024), rnd.randint(1, 12), rnd.randint(1, 28)), date)
            row.write(5, datetime.datetime(rnd.randint(2000, 2024), rnd.randint(1, 12), rnd.randint(1, 28),
                                           rnd.randint(0, 23), rnd.randint(0, 59), rnd.randint(0, 59)), stamp)
            row.write(6, "%s, %s" % (rnd.choice(load_csv.LAST), rnd.choice(load_csv.FIRST)))
            row.write(7, rnd.choice(load_csv.NOTES))
            if r % 4096 == 0:
                sheet.flush_row_data()
    book.save(path)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--quillmoor", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--runs", type=int, default=5)
    a = ap.parse_args()
    os.makedirs(a.work, exist_ok=True)
    xls = os.path.join(a.work, "load.xls")
    if not os.path.exists(xls):
        print("writing %s" % xls, flush=True)
        load_csv.timed([PYTHON, os.path.abspath(__file__), "--generate", xls], a.work)
    template = load_csv.empty_database(a.work, load_csv.SCHEMA)
    rows = SHEETS * (ROWS - 1)
    cells = SHEETS * ROWS * COLUMNS

    def ours():
        db = os.path.join(a.work, "q.db")
        load_csv.fresh(template, db)
        session = os.path.join(a.work, "load.xlf")
        load_xlsx.xlf(session, xls, db)
        log = os.path.join(a.work, "run.log")
        if os.path.exists(log):
            os.remove(log)
        result = load_csv.timed([a.quillmoor, "session=" + session, "logfile=" + log], a.work)
        if load_csv.count(db) != rows:
            sys.exit("quillmoor loaded %d rows of %d; see %s" % (load_csv.count(db), rows, log))
        return result

    def theirs():
        out = os.path.join(a.work, "xlrd.txt")
        result = load_csv.timed([PYTHON, "-c", XLRD, xls], a.work, stdout_path=out)
        with open(out) as f:
            if int(f.read()) != cells:
                sys.exit("xlrd read another number of cells")
        return result

    qs, xs = [], []
    for run in range(a.runs):
        # Interleaved, so that the load of the machine hits both alike.
        q, x = ours(), theirs()
        qs.append(q)
        xs.append(x)
        print("run %d: quillmoor %.3f s (CPU %.2f s, %d KiB peak), xlrd %.3f s (CPU %.2f s); load %s"
              % (run + 1, q[0], q[2], q[1], x[0], x[2], " ".join("%.1f" % v for v in os.getloadavg())), flush=True)
    mq, mx = statistics.median(r[0] for r in qs), statistics.median(r[0] for r in xs)
    print("cells %d: median quillmoor %.3f s = %.0f cells/s, xlrd %.3f s = %.0f cells/s; ratio %.2f (goal >= 10)"
          % (cells, mq, cells / mq, mx, cells / mx, mx / mq))
    print("quillmoor peak resident memory %.1f MiB (goal < 64)" % (max(r[1] for r in qs) / 1024))


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--generate":
        generate(sys.argv[2])
    else:
        main()
