#!/usr/bin/env python3
"""Times a workbook load into SQLite by quillmoor against the same rows from a CSV file.

The CSV file of bench/load_csv.py is written once as .xlsx by bench/excel/make_xlsx.py
(sheets of at most 1,048,576 rows, each with the header); quillmoor loads the workbook's
sheets ("ALL", header rows) through an .xlf session and the CSV file through an .ldr session,
in turn, each into a fresh copy of the empty typed database. Prints every run, the medians,
their ratio, the time per row and the peak resident memory per cell, then the same for a
second, larger file loaded once each way.
"""
import argparse
import os
import statistics
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import load_csv  # noqa: E402

MAKE_XLSX = os.path.join(os.path.dirname(os.path.abspath(__file__)), "excel", "make_xlsx.py")
COLUMNS = 8


def xlf(path, xlsx, db):
    with open(path, "w", newline="") as out:
        out.write("[Load]\r\nConvertType=ExcelToTable\r\nSourceType=Excel\r\nDestType=Table\r\n"
                  "SourceFile=%s\r\nSheet=ALL\r\nHeader=-1\r\nDestTable=T\r\nLoadType=0\r\n"
                  "SaveTo=Database Table\r\n\r\n[TargetDB]\r\nDBType=Sqlite\r\nDatabase=%s\r\n" % (xlsx, db))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--quillmoor", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--rows", type=int, default=1000000)
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--big-rows", type=int, default=4000000, help="a second file loaded once each way (0: skip)")
    ap.add_argument("--baseline", help="another build of quillmoor (a script that runs it in a scratch home, as "
                    "bench/scratch_home.sh makes), loading the workbook in each round too")
    a = ap.parse_args()
    template = load_csv.empty_database(a.work, load_csv.SCHEMA)

    def prepare(rows):
        csv = os.path.join(a.work, "load_%d.csv" % rows)
        xlsx = os.path.join(a.work, "load_%d.xlsx" % rows)
        if not os.path.exists(csv):
            print("generating %s" % csv, flush=True)
            load_csv.generate(csv, rows)
        if not os.path.exists(xlsx) or os.path.getmtime(xlsx) < os.path.getmtime(csv):
            print("writing %s" % xlsx, flush=True)
            subprocess.run([sys.executable, MAKE_XLSX, "--from-csv", csv, xlsx], check=True)
        return csv, xlsx

    def load(source, rows, excel, program=None):
        db = os.path.join(a.work, "q.db")
        load_csv.fresh(template, db)
        session = os.path.join(a.work, "load.xlf" if excel else "load.ldr")
        (xlf if excel else load_csv.session)(session, source, db)
        log = os.path.join(a.work, "run.log")
        if os.path.exists(log):
            os.remove(log)
        result = load_csv.timed([program or a.quillmoor, "session=" + session, "logfile=" + log], a.work)
        if load_csv.count(db) != rows:
            sys.exit("quillmoor loaded %d rows of %d from %s; see %s" % (load_csv.count(db), rows, source, log))
        return result

    def report(rows, xs, cs):
        mx, mc = statistics.median(r[0] for r in xs), statistics.median(r[0] for r in cs)
        peak = max(r[1] for r in xs)
        cells = rows * COLUMNS
        print("rows %d: median xlsx %.3f s (CPU %.2f s), csv %.3f s (CPU %.2f s), ratio %.3f (goal <= 1.2)"
              % (rows, mx, statistics.median(r[2] for r in xs), mc, statistics.median(r[2] for r in cs), mx / mc))
        print("    xlsx %.3f us per row; peak resident memory %.1f MiB (goal < 64) = %.1f bytes per cell; csv peak %.1f MiB"
              % (mx / rows * 1e6, peak / 1024, peak * 1024 / cells, max(r[1] for r in cs) / 1024), flush=True)
        return mx / rows

    csv, xlsx = prepare(a.rows)
    def baseline(xlsx, rows, bs):
        if not a.baseline:
            return
        b = load(xlsx, rows, True, a.baseline)
        bs.append(b)
        print("    baseline xlsx %.3f s (CPU %.2f s, %d KiB peak)" % (b[0], b[2], b[1]), flush=True)

    def report_baseline(xs, bs):
        if bs:
            mb = statistics.median(r[0] for r in bs)
            print("    baseline: median xlsx %.3f s (CPU %.2f s), peak %.1f MiB; xlsx / baseline %.3f"
                  % (mb, statistics.median(r[2] for r in bs), max(r[1] for r in bs) / 1024,
                     statistics.median(r[0] for r in xs) / mb), flush=True)

    xs, cs, bs = [], [], []
    for run in range(a.runs):
        # Interleaved, so that the load of the machine hits both alike.
        x = load(xlsx, a.rows, True)
        c = load(csv, a.rows, False)
        xs.append(x)
        cs.append(c)
        print("run %d: xlsx %.3f s (CPU %.2f s, %d KiB peak), csv %.3f s (CPU %.2f s, %d KiB peak)"
              % (run + 1, x[0], x[2], x[1], c[0], c[2], c[1]), flush=True)
        baseline(xlsx, a.rows, bs)
    per_row = report(a.rows, xs, cs)
    report_baseline(xs, bs)
    if a.big_rows:
        csv, xlsx = prepare(a.big_rows)
        x = load(xlsx, a.big_rows, True)
        c = load(csv, a.big_rows, False)
        bs = []
        baseline(xlsx, a.big_rows, bs)
        big = report(a.big_rows, [x], [c])
        report_baseline([x], bs)
        print("time per row at %d rows / at %d rows: %.3f (goal <= 1.0)" % (a.big_rows, a.rows, big / per_row))


if __name__ == "__main__":
    main()
