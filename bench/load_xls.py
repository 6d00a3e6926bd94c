#!/usr/bin/env python3
"""Times an .xls load into SQLite by quillmoor against xlrd reading the same workbook.

The workbook is written once by xlwt: 8 sheets of 65,536 rows (a header and 65,535 data rows)
by 8 columns of the kinds of bench/load_csv.py (integers, decimals, a real, a date, a date and
time, two texts). quillmoor loads every sheet ("ALL", header rows) through an .xlf session into
a fresh copy of the empty typed database; xlrd opens the workbook and takes every cell's value;
quillmoor loads the same rows from one CSV file (the floor the .xls road stands on): all three in
the same rounds. Prints every run, the medians, the cells per second of each and their ratio
(goal: quillmoor at 10 times xlrd or more), the .xls load against the CSV load and quillmoor's
peak resident memory (goal: under 64 MiB).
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


def quoted(text):
    return '"' + text.replace('"', '""') + '"' if "," in text or '"' in text else text


def generate(path, csv_path):
    """The workbook, and the same rows as one CSV file (one header) for the CSV load."""
    import xlwt  # Debian's python3-xlwt
    rnd = random.Random(42)
    csv = open(csv_path, "w", newline="")
    book = xlwt.Workbook()
    date = xlwt.easyxf(num_format_str="YYYY-MM-DD")
    stamp = xlwt.easyxf(num_format_str="YYYY-MM-DD HH:MM:SS")
    price = xlwt.easyxf(num_format_str="0.00")
    header = ["ID", "QTY", "PRICE", "RATE", "SOLD", "STAMP", "NAME", "NOTE"]
    key = 0
    csv.write(",".join(header) + "\r\n")
    for s in range(SHEETS):
        sheet = book.add_sheet("S%d" % (s + 1))
        for c, name in enumerate(header):
            sheet.write(0, c, name)
        for r in range(1, ROWS):
            key += 1
            row = sheet.row(r)
            values = [key, rnd.randint(1, 500), rnd.randint(1, 99999) + rnd.randint(0, 99) / 100.0,
                      round(rnd.random(), 4),
                      datetime.date(rnd.randint(2000, 2024), rnd.randint(1, 12), rnd.randint(1, 28)),
                      datetime.datetime(rnd.randint(2000, 2024), rnd.randint(1, 12), rnd.randint(1, 28),
                                        rnd.randint(0, 23), rnd.randint(0, 59), rnd.randint(0, 59)),
                      "%s, %s" % (rnd.choice(load_csv.LAST), rnd.choice(load_csv.FIRST)),
                      rnd.choice(load_csv.NOTES)]
            for c, (value, style) in enumerate(zip(values, [None, None, price, None, date, stamp, None, None])):
                if style:
                    row.write(c, value, style)
                else:
                    row.write(c, value)
            csv.write("%d,%d,%.2f,%r,%s,%s,%s,%s\r\n" % (
                values[0], values[1], values[2], values[3], values[4].isoformat(),
                values[5].isoformat(" "), quoted(values[6]), quoted(values[7])))
            if r % 4096 == 0:
                sheet.flush_row_data()
    book.save(path)
    csv.close()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--quillmoor", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--baseline", help="another build of quillmoor (a script that runs it in a scratch home, as "
                    "bench/scratch_home.sh makes), loading the workbook in each round too")
    a = ap.parse_args()
    os.makedirs(a.work, exist_ok=True)
    xls = os.path.join(a.work, "load.xls")
    csv = os.path.join(a.work, "load.csv")
    if not os.path.exists(xls) or not os.path.exists(csv):
        print("writing %s and %s" % (xls, csv), flush=True)
        load_csv.timed([PYTHON, os.path.abspath(__file__), "--generate", xls, csv], a.work)
    template = load_csv.empty_database(a.work, load_csv.SCHEMA)
    rows = SHEETS * (ROWS - 1)
    cells = SHEETS * ROWS * COLUMNS

    def ours(excel=True, program=None):
        db = os.path.join(a.work, "q.db")
        load_csv.fresh(template, db)
        session = os.path.join(a.work, "load.xlf" if excel else "load.ldr")
        (load_xlsx.xlf if excel else load_csv.session)(session, xls if excel else csv, db)
        log = os.path.join(a.work, "run.log")
        if os.path.exists(log):
            os.remove(log)
        result = load_csv.timed([program or a.quillmoor, "session=" + session, "logfile=" + log], a.work)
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

    qs, xs, cs, bs = [], [], [], []
    for run in range(a.runs):
        # Interleaved, so that the load of the machine hits all alike.
        q, x, c = ours(), theirs(), ours(excel=False)
        qs.append(q)
        xs.append(x)
        cs.append(c)
        print("run %d: quillmoor %.3f s (CPU %.2f s, %d KiB peak), xlrd %.3f s (CPU %.2f s), "
              "same rows as CSV %.3f s (CPU %.2f s); load %s"
              % (run + 1, q[0], q[2], q[1], x[0], x[2], c[0], c[2],
                 " ".join("%.1f" % v for v in os.getloadavg())), flush=True)
        if a.baseline:
            bs.append(ours(program=a.baseline))
            b = bs[-1]
            print("    baseline quillmoor %.3f s (CPU %.2f s, %d KiB peak)" % (b[0], b[2], b[1]), flush=True)
    mq, mx, mc = (statistics.median(r[0] for r in runs) for runs in (qs, xs, cs))
    print("load average: %s" % " ".join("%.2f" % v for v in os.getloadavg()))
    print("cells %d: median quillmoor %.3f s = %.0f cells/s, xlrd %.3f s = %.0f cells/s; ratio %.2f (goal >= 10)"
          % (cells, mq, cells / mq, mx, cells / mx, mx / mq))
    cq, cx = (statistics.median(r[2] for r in runs) for runs in (qs, xs))
    print("ROW .xls read %dx%dx%d vs xlrd reading all cells: %.2f x faster in wall, %.2f x in CPU (goal >= 10): %s"
          % (SHEETS, ROWS, COLUMNS, mx / mq, cx / cq, "met" if mx / mq >= 10 else "NOT met"))
    print("CSV load of the same rows: median %.3f s (CPU %.2f s); .xls / CSV %.2f; xlrd / CSV %.2f"
          % (mc, statistics.median(r[2] for r in cs), mq / mc, mx / mc))
    if bs:
        mb = statistics.median(r[0] for r in bs)
        print("baseline: median %.3f s (CPU %.2f s); quillmoor / baseline %.3f; xlrd / baseline %.2f"
              % (mb, statistics.median(r[2] for r in bs), mq / mb, mx / mb))
    peak = max(r[1] for r in qs) / 1024
    print("quillmoor peak resident memory %.1f MiB (goal < 64: %s)" % (peak, "met" if peak < 64 else "not met"))


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "--generate":
        generate(sys.argv[2], sys.argv[3])
    else:
        main()
