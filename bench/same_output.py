#!/usr/bin/env python3
"""Checks that two builds of quillmoor load and unload the same bytes.

Runs both programs on the benchmark files (the CSV of load_csv.py, its variant
with bad values, the JSON Lines and XML files of load_nested.py, unloads of the
table of unload.py to CSV, JSON, XML and a new .xls) and on every example session, then
compares the loaded tables (every value with its storage class), the unloaded
files, the bad files and the totals of the logs. Used to keep a speed-up from
changing any output: `same_output.py --before old/quillmoor --after new/quillmoor`.
"""
import argparse
import glob
import hashlib
import os
import re
import shutil
import sqlite3
import subprocess
import sys

import load_csv
import load_nested
import unload

BAD_ROWS = [
    # Values a typed table refuses or a load must handle at the edges.
    "abc", "12x", "9223372036854775808", "-9223372036854775808", "(42)", " 17 ", "1,234", "",
    "null", "N/A", "1e3", "0x10", "+5",
]


def write_bad_csv(path, rows):
    """The benchmark file's layout with awkward values in the number and date columns."""
    with open(path, "w", newline="") as out:
        out.write("ID,QTY,PRICE,RATE,SOLD,STAMP,NAME,NOTE\r\n")
        for i in range(rows):
            v = BAD_ROWS[i % len(BAD_ROWS)]
            d = ["2020-01-31", "2020-13-45", "", "1899-12-31", "31/01/2020", "null", "2020-02-29 10:11:12"][i % 7]
            out.write('%d,"%s","%s","%s",%s,%s,"x%d, ""q""",%s\r\n' % (i + 1, v, v, v, d, d, i, v))


def table_digest(db, table="T"):
    h = hashlib.sha256()
    with sqlite3.connect(db) as c:
        cols = [r[1] for r in c.execute("pragma table_info(%s)" % table)]
        sel = ", ".join("typeof(%s), quote(%s)" % (col, col) for col in cols)
        n = 0
        for row in c.execute("select %s from %s order by rowid" % (sel, table)):
            h.update(repr(row).encode())
            n += 1
    return "%d rows %s" % (n, h.hexdigest()[:16])


def file_digest(path):
    if not os.path.exists(path):
        return "missing"
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for chunk in iter(lambda: f.read(1 << 20), b""):
            h.update(chunk)
    return "%d bytes %s" % (os.path.getsize(path), h.hexdigest()[:16])


def log_summary(path):
    """The whole log without its times and the run's own folder."""
    if not os.path.exists(path):
        return "no log"
    keep = []
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            line = re.sub(r"^\[[0-9: -]+\] ?", "", line.rstrip())
            line = re.sub(r"Elapsed: [0-9:.]+", "Elapsed: #", line)
            keep.append(re.sub(r"/(before|after)/", "/#/", line))
    return hashlib.sha256("\n".join(keep).encode()).hexdigest()[:16] + " (%d lines)" % len(keep)


def run(program, args, cwd):
    proc = subprocess.run([program] + args, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    return proc.returncode


def cases(work, rows):
    """(name, setup(dir) -> (args, outputs)) for each compared run."""
    csv = os.path.join(work, "load.csv")
    bad = os.path.join(work, "bad.csv")
    jsonl = os.path.join(work, "load.jsonl")
    xml = os.path.join(work, "load.xml")
    udb = os.path.join(work, "unload.db")
    if not os.path.exists(csv):
        load_csv.generate(csv, rows)
        write_bad_csv(bad, 2000)
        load_nested.write_jsonl(jsonl, rows // 4)
        load_nested.write_xml(xml, rows // 4)
        unload.fill(udb, rows // 4)

    def empty(d, schema, name="q.db"):
        db = os.path.join(d, name)
        with sqlite3.connect(db) as c:
            c.execute(schema)
        return db

    def csv_load(source):
        def setup(d):
            db = empty(d, load_csv.SCHEMA)
            ldr = os.path.join(d, "load.ldr")
            load_csv.session(ldr, source, db)
            return ["session=" + ldr], [("table", db)]
        return setup

    def nested_load(fmt, source):
        def setup(d):
            db = empty(d, load_nested.SCHEMA)
            ldr = os.path.join(d, "load.ldr")
            with open(ldr, "w", newline="") as out:
                out.write("[Load]\r\n%sSublevel=1\r\nDestType=Table\r\nSourceFile=%s\r\nDestTable=T\r\n"
                          "LoadType=0\r\n[TargetDB]\r\nDBType=Sqlite\r\nDatabase=%s\r\n"
                          % (load_nested.FORMATS[fmt][2], source, db))
            return ["session=" + ldr], [("table", db)]
        return setup

    def unload_to(fmt):
        def setup(d):
            out = os.path.join(d, "out." + unload.DEST[fmt][1])
            uld = os.path.join(d, "unload.uld")
            unload.session(uld, udb, fmt, out)
            return ["session=" + uld], []
        return setup

    def unload_to_xls(d):
        # A new .xls holds no time of its writing: its bytes are compared whole.
        out = os.path.join(d, "out.xls")
        uld = os.path.join(d, "unload.uld")
        unload.excel_session(uld, udb, out)
        return ["session=" + uld], []

    yield "csv load", csv_load(csv)
    yield "csv load, bad values", csv_load(bad)
    yield "json load", nested_load("json", jsonl)
    yield "xml load", nested_load("xml", xml)
    for fmt in unload.DEST:
        yield "%s unload" % fmt, unload_to(fmt)
    yield "xls unload", unload_to_xls


def example_cases(root):
    for session in sorted(glob.glob(os.path.join(root, "examples", "*.ldr")) +
                          glob.glob(os.path.join(root, "examples", "*.uld"))):
        def setup(d, session=session):
            shutil.copytree(os.path.join(root, "examples"), os.path.join(d, "examples"))
            outputs = []
            with open(session, encoding="utf-8", errors="replace") as f:
                text = f.read()
            m = re.search(r"^Database=(.*)$", text, re.M)
            table = re.search(r"^DestTable=(.*)$", text, re.M)
            if m and table:
                outputs.append(("table:" + table.group(1).strip(), os.path.join(d, m.group(1).strip())))
            for sql in glob.glob(os.path.join(d, "examples", "*.sql")):
                db = os.path.splitext(sql)[0] + ".db"
                if not os.path.exists(db):
                    with open(sql, encoding="utf-8") as f, sqlite3.connect(db) as c:
                        c.executescript(f.read())
            return ["session=" + os.path.join("examples", os.path.basename(session))], outputs
        yield "example " + os.path.basename(session), setup


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--before", required=True)
    ap.add_argument("--after", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--rows", type=int, default=1000000)
    a = ap.parse_args()
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    os.makedirs(a.work, exist_ok=True)
    failed = 0
    for name, setup in list(cases(a.work, a.rows)) + list(example_cases(root)):
        results = []
        for side, program in (("before", a.before), ("after", a.after)):
            d = os.path.join(a.work, side)
            shutil.rmtree(d, ignore_errors=True)
            os.makedirs(d)
            for stale in glob.glob(os.path.join(a.work, "*.bad")) + glob.glob(os.path.join(a.work, "*_bad.txt")):
                os.remove(stale)
            args, outputs = setup(d)
            log = os.path.join(d, "run.log")
            code = run(os.path.abspath(program), args + ["logfile=" + log], d)
            seen = ["exit %d" % code, "log " + log_summary(log)]
            for kind, path in outputs:
                if kind.startswith("table"):
                    table = kind.split(":", 1)[1] if ":" in kind else "T"
                    seen.append("table %s" % table_digest(path, table))
            # Every file the run wrote: unloaded files, bad files, LOB files.
            written = [p for p in glob.glob(os.path.join(d, "**", "*"), recursive=True)
                       if os.path.isfile(p) and not re.search(r"(\.db(-wal|-shm)?|\.log|\.ldr|\.uld)$", p)]
            written += glob.glob(os.path.join(a.work, "*.bad")) + glob.glob(os.path.join(a.work, "*_bad.txt"))
            for path in sorted(written):
                if "/examples/" in path and os.path.exists(os.path.join(root, os.path.relpath(path, d))):
                    continue
                seen.append("%s %s" % (os.path.relpath(path, d if path.startswith(d) else a.work), file_digest(path)))
            results.append(seen)
        same = results[0] == results[1]
        failed += not same
        print("%-24s %s  %s" % (name, "same" if same else "DIFFERENT", "; ".join(results[1])), flush=True)
        if not same:
            print("    before: %s" % "; ".join(results[0]))
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
