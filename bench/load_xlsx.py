#!/usr/bin/env python3
"""Times a workbook load into SQLite by quillmoor against the same rows from a CSV file.

The CSV file of bench/load_csv.py is written once as .xlsx by bench/excel/make_xlsx.py
(sheets of at most 1,048,576 rows, each with the header), texts as shared strings, and once
more with its texts as inline strings, as constant-memory writers write them; quillmoor loads
the workbooks' sheets ("ALL", header rows) through an .xlf session and the CSV file through an
.ldr session, interleaved in each round, each into a fresh copy of the empty typed database.
Prints every run, then each goal of the table with its figures and whether it was met: the
shared-strings workbook against the CSV file (wall and CPU medians), the inline-strings one
against it, and the peak resident memory of the workbook load at 1M rows and at a second,
larger file loaded once each way. The load average is printed before and after.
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


def load_average():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def verdict(ok):
    return "met" if ok else "NOT met"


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
    a.runs = max(a.runs, 3)
    template = load_csv.empty_database(a.work, load_csv.SCHEMA)
    print("load average at the start: %s" % load_average(), flush=True)

    def prepare(rows, inline=False):
        csv = os.path.join(a.work, "load_%d.csv" % rows)
        xlsx = os.path.join(a.work, "load_%d%s.xlsx" % (rows, "_inline" if inline else ""))
        if not os.path.exists(csv):
            print("generating %s" % csv, flush=True)
            load_csv.generate(csv, rows)
        if not os.path.exists(xlsx) or os.path.getmtime(xlsx) < os.path.getmtime(csv):
            print("writing %s" % xlsx, flush=True)
            subprocess.run([sys.executable, MAKE_XLSX, "--from-csv", csv, xlsx] + (["--inline"] if inline else []),
                           check=True)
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

    def median(runs, i):
        return statistics.median(r[i] for r in runs)

    def ratio_row(name, xs, cs, goal=1.2):
        wall, cpu = median(xs, 0) / median(cs, 0), median(xs, 2) / median(cs, 2)
        print("%s: xlsx %.3f s wall, %.2f s CPU; csv %.3f s wall, %.2f s CPU; ratio %.2fx wall, %.2fx CPU "
              "(goal <= %.1fx in both): %s" % (name, median(xs, 0), median(xs, 2), median(cs, 0), median(cs, 2),
                                             wall, cpu, goal, verdict(wall <= goal and cpu <= goal)), flush=True)

    csv, xlsx = prepare(a.rows)
    _, inline = prepare(a.rows, True)

    xs, ins, cs, bs = [], [], [], []
    for run in range(a.runs):
        # Interleaved, so that the load of the machine hits all alike.
        x = load(xlsx, a.rows, True)
        i = load(inline, a.rows, True)
        c = load(csv, a.rows, False)
        xs.append(x)
        ins.append(i)
        cs.append(c)
        print("run %d: xlsx %.3f s (CPU %.2f s, %d KiB peak), inline xlsx %.3f s (CPU %.2f s, %d KiB peak), "
              "csv %.3f s (CPU %.2f s, %d KiB peak)"
              % (run + 1, x[0], x[2], x[1], i[0], i[2], i[1], c[0], c[2], c[1]), flush=True)
        if a.baseline:
            b = load(xlsx, a.rows, True, a.baseline)
            bs.append(b)
            print("    baseline xlsx %.3f s (CPU %.2f s, %d KiB peak)" % (b[0], b[2], b[1]), flush=True)
    big = None
    if a.big_rows:
        _, big_xlsx = prepare(a.big_rows)
        big = load(big_xlsx, a.big_rows, True)
        print("%d rows: xlsx %.3f s (CPU %.2f s, %d KiB peak), %.3f us per row (%.3f at %d rows)"
              % (a.big_rows, big[0], big[2], big[1], big[0] / a.big_rows * 1e6, median(xs, 0) / a.rows * 1e6,
                 a.rows), flush=True)

    print()
    print("load average at the end: %s (medians of %d interleaved rounds)" % (load_average(), a.runs))
    ratio_row(".xlsx load %dx8 vs our CSV load of the same rows" % a.rows, xs, cs)
    ratio_row(".xlsx load with inline strings (constant-memory writers) vs the CSV load", ins, cs)
    peak = max(r[1] for r in xs) / 1024
    if big:
        big_peak = big[1] / 1024
        print(".xlsx load peak RSS %d / %d rows: %.1f / %.1f MiB (goal: flat, <= 40 MiB): %s"
              % (a.rows, a.big_rows, peak, big_peak,
                 verdict(max(peak, big_peak) <= 40 and big_peak <= peak + 2)))
    else:
        print(".xlsx load peak RSS %d rows: %.1f MiB (goal <= 40 MiB; no larger file loaded): %s"
              % (a.rows, peak, verdict(peak <= 40)))
    print("    (csv peak %.1f MiB; inline xlsx peak %.1f MiB)" % (max(r[1] for r in cs) / 1024,
                                                                 max(r[1] for r in ins) / 1024))
    if bs:
        print("    baseline: median xlsx %.3f s (CPU %.2f s), peak %.1f MiB; xlsx / baseline %.3f wall, %.3f CPU"
              % (median(bs, 0), median(bs, 2), max(r[1] for r in bs) / 1024, median(xs, 0) / median(bs, 0),
                 median(xs, 2) / median(bs, 2)), flush=True)


if __name__ == "__main__":
    main()
