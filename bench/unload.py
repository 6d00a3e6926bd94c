#!/usr/bin/env python3
"""Times unloads of a SQLite table by quillmoor, through session files.

Fills a table of 8 mixed columns (integers, decimals, dates, date-times,
text with commas and quotes), then, interleaved so that
the load of the machine hits every contender alike:
- mode "csv": `quillmoor session=<.uld>` (CSV, delimiter ",", quote '"',
  header on) against `sqlite3 -csv -header <db> "select * from T" > out.csv`;
  median ratio, and the unload's peak resident memory at this size and (once)
  at a larger one;
- mode "formats": the same table unloaded by quillmoor to CSV, JSON ("Array
  With Name") and XML (child elements); median ratios of JSON and XML to CSV.
"""
import argparse
import os
import random
import sqlite3
import statistics
import sys

from load_csv import FIRST, LAST, NOTES, SCHEMA, compare, timed

# Destination keys per format; the CSV settings are those the shell writes.
DEST = {
    "csv": ("Csv", "csv", "DestDelimiter=,\r\nDestQuotedBy=\"\r\nDestHeader=-1\r\nDestQuotedNumber=0\r\n"),
    "json": ("Json", "json", "JsonFormat=Array With Name\r\nArrayName=T\r\n"),
    "xml": ("Xml", "xml", "FieldNodeType=Child Element\r\nRootName=ROWS\r\nRecordName=ROW\r\n"),
}


def fill(db, rows):
    if os.path.exists(db):
        os.remove(db)
    rnd = random.Random(42)
    with sqlite3.connect(db) as c:
        c.execute(SCHEMA)

        def gen():
            for i in range(1, rows + 1):
                yield (i, rnd.randint(1, 500), "%d.%02d" % (rnd.randint(1, 99999), rnd.randint(0, 99)),
                       rnd.random(),
                       "%04d-%02d-%02d" % (rnd.randint(2000, 2024), rnd.randint(1, 12), rnd.randint(1, 28)),
                       "%04d-%02d-%02d %02d:%02d:%02d" % (
                           rnd.randint(2000, 2024), rnd.randint(1, 12), rnd.randint(1, 28),
                           rnd.randint(0, 23), rnd.randint(0, 59), rnd.randint(0, 59)),
                       "%s, %s" % (rnd.choice(LAST), rnd.choice(FIRST)), rnd.choice(NOTES))
        c.executemany("insert into T values (?,?,?,?,?,?,?,?)", gen())


def prepare(work, rows):
    """The table of `rows` rows in work/, filled the first time it is asked for."""
    db = os.path.join(work, "unload_%d.db" % rows)
    if not os.path.exists(db):
        print("filling %s" % db, flush=True)
        fill(db, rows)
    return db


def write_session(path, db, dest_type, out, keys):
    with open(path, "w", newline="") as f:
        f.write("[Unload]\r\nConvertType=TableToSelectFile\r\nSourceType=Table\r\nDestType=%s\r\n"
                "SourceTable=T\r\nDestFile=%s\r\nEncoding=UTF-8\r\n%s\r\n"
                "[SourceDB]\r\nDBType=Sqlite\r\nDatabase=%s\r\n" % (dest_type, out, keys, db))


def session(path, db, fmt, out):
    dest_type, _, keys = DEST[fmt]
    write_session(path, db, dest_type, out, keys)


def excel_session(path, db, out, keys=""):
    """Table T into the sheet "Data" of a new workbook, replacing the file."""
    write_session(path, db, "Excel", out,
                  "SheetName=Data\r\nSaveType=Replace\r\n" + keys + "ReplaceExistFile=-1\r\n")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--quillmoor", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--mode", choices=["csv", "formats"], default="csv")
    ap.add_argument("--baseline", help="another build of quillmoor, run in each round too (csv mode)")
    ap.add_argument("--rows", type=int, default=1000000)
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--memory-rows", type=int, default=4000000,
                    help="csv mode: a table this long is unloaded once to compare peak memory (0: skip)")
    a = ap.parse_args()
    os.makedirs(a.work, exist_ok=True)

    def unload(db, fmt, rows, program=None):
        out = os.path.join(a.work, "out." + DEST[fmt][1])
        uld = os.path.join(a.work, "unload_%s.uld" % fmt)
        session(uld, db, fmt, out)
        # Every run starts without the last one's files, as the shell's does: its output is
        # opened and emptied before the clock starts. Else each run would be timed deleting
        # the backup (out.<ext>.bak) that the run before last left.
        for old in (out, out + ".bak"):
            if os.path.exists(old):
                os.remove(old)
        log = os.path.join(a.work, "run.log")
        result = timed([program or a.quillmoor, "session=" + uld, "logfile=" + log], a.work)
        with open(log, encoding="utf-8", errors="replace") as f:
            if "Total Convert Records: %d" % rows not in f.read():
                sys.exit("quillmoor did not unload %d rows; see %s" % (rows, log))
        return result

    def shell(db):
        out = os.path.join(a.work, "shell.csv")
        return timed(["sqlite3", "-csv", "-header", db, "select * from T"], a.work, out)

    db = prepare(a.work, a.rows)
    if a.mode == "csv":
        compare(a.runs, a.rows, "sqlite3 -csv", lambda: unload(db, "csv", a.rows), lambda: shell(db),
                (lambda: unload(db, "csv", a.rows, a.baseline)) if a.baseline else None)
        if a.memory_rows:
            big = prepare(a.work, a.memory_rows)
            _, peak, _ = unload(big, "csv", a.memory_rows)
            print("peak resident memory at %d rows: %.1f MiB (goal: no more than at %d rows)"
                  % (a.memory_rows, peak / 1024, a.rows))
    else:
        times = {fmt: [] for fmt in DEST}
        for run in range(a.runs):
            line = []
            for fmt in DEST:
                seconds, peak, cpu = unload(db, fmt, a.rows)
                times[fmt].append(seconds)
                line.append("%s %.3f s (CPU %.2f s, %d KiB peak)" % (fmt, seconds, cpu, peak))
            print("run %d: %s" % (run + 1, ", ".join(line)), flush=True)
        csv = statistics.median(times["csv"])
        for fmt in ("json", "xml"):
            m = statistics.median(times[fmt])
            print("rows %d: median %s %.3f s, csv %.3f s, ratio %.3f (goal <= 1.5)" % (a.rows, fmt, m, csv, m / csv))


if __name__ == "__main__":
    main()
