#!/usr/bin/env python3
"""Times JSON Lines and XML files loaded into SQLite by quillmoor at 1x, 2x and 4x their rows.

The goal is a load linear in size: the time per row stays flat as the file grows.
Each load runs `quillmoor session=...` (Append) into a fresh copy of an empty typed table.
"""
import argparse
import os
import random
import statistics
import sys

from load_csv import count as count_rows, empty_database, fresh, timed

SCHEMA = """create table T (
    ID integer, QTY integer, PRICE numeric(12,2), RATE real,
    SOLD date, CITY varchar(40), NAME varchar(40), NOTE varchar(120))"""

NAMES = ["Ann", "Bob", "Chen", "Dara", "Emil", "Hana", "Ivo", "Jun", "Lena", "Mateo", "Priya", "S\u00f8ren"]
NOTES = ["plain note", "with, a comma", 'with "quotes" & an ampersand', "", "a longer note about the order"]


def rows(count):
    rnd = random.Random(42)
    for i in range(1, count + 1):
        yield (i, rnd.randint(1, 500), "%d.%02d" % (rnd.randint(1, 99999), rnd.randint(0, 99)),
               "%.4f" % rnd.random(), "%04d-%02d-%02d" % (rnd.randint(2000, 2024), rnd.randint(1, 12),
                                                          rnd.randint(1, 28)),
               rnd.choice(["Oslo", "K\u00f8benhavn", "Lyon"]), rnd.choice(NAMES), rnd.choice(NOTES))


def json_object(r):
    """One row as a JSON object."""
    def esc(s):
        return s.replace("\\", "\\\\").replace('"', '\\"')
    return ('{"ID":%d,"QTY":%d,"PRICE":%s,"RATE":%s,"SOLD":"%s","CITY":"%s","NAME":"%s","NOTE":"%s"}'
            % (r[0], r[1], r[2], r[3], r[4], esc(r[5]), esc(r[6]), esc(r[7])))


def write_jsonl(path, count):
    with open(path, "w", encoding="utf-8", newline="") as out:
        for r in rows(count):
            out.write(json_object(r) + "\n")


def write_xml(path, count):
    def esc(s):
        return s.replace("&", "&amp;").replace("<", "&lt;").replace('"', "&quot;")
    with open(path, "w", encoding="utf-8", newline="") as out:
        out.write('<?xml version="1.0" encoding="UTF-8"?>\n<rows>\n')
        for r in rows(count):
            out.write('  <row ID="%d" QTY="%d" PRICE="%s" RATE="%s"><SOLD>%s</SOLD><CITY>%s</CITY>'
                      "<NAME>%s</NAME><NOTE>%s</NOTE></row>\n"
                      % (r[0], r[1], r[2], r[3], r[4], esc(r[5]), esc(r[6]), esc(r[7])))
        out.write("</rows>\n")


JSON_KEYS = "ConvertType=JsonToTable\r\nSourceType=Json\r\nDataItem=[]\r\n"
XML_KEYS = "ConvertType=XmlToTable\r\nSourceType=Xml\r\nDataItem=<rows>|<row>\r\n"
FORMATS = {
    "json": (".jsonl", write_jsonl, JSON_KEYS),
    "xml": (".xml", write_xml, XML_KEYS),
}


def write_session(path, keys, source, db):
    """A load session (Append) of source into the table T of the SQLite database db."""
    with open(path, "w", newline="") as out:
        out.write("[Load]\r\n%sSublevel=1\r\nDestType=Table\r\nSourceFile=%s\r\nDestTable=T\r\n"
                  "LoadType=0\r\n[TargetDB]\r\nDBType=Sqlite\r\nDatabase=%s\r\n" % (keys, source, db))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--quillmoor", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--json-rows", type=int, default=1000000)
    ap.add_argument("--xml-rows", type=int, default=600000)
    ap.add_argument("--factors", default="1,2,4")
    ap.add_argument("--baseline", help="another build of quillmoor, run in turn with it")
    ap.add_argument("--runs", type=int, default=3, help="loads of each file; the median counts")
    a = ap.parse_args()
    template = empty_database(a.work, SCHEMA)
    for name, base in (("json", a.json_rows), ("xml", a.xml_rows)):
        ext, write, keys = FORMATS[name]
        counts = [base * int(f) for f in a.factors.split(",")]
        sources = {}
        for count in counts:
            sources[count] = os.path.join(a.work, "load_%d%s" % (count, ext))
            print("generating %s" % sources[count], flush=True)
            write(sources[count], count)
        # Written out before any load, so that no load competes with the flushing of a new file.
        os.sync()
        per_row = []
        for count in counts:
            source = sources[count]
            db = os.path.join(a.work, "q.db")
            ldr = os.path.join(a.work, "load.ldr")
            write_session(ldr, keys, source, db)
            log = os.path.join(a.work, "run.log")
            runs, base = [], []
            for _ in range(a.runs):
                # With a baseline build, both in turn: the machine's load hits them alike.
                for program, results in ((a.quillmoor, runs), (a.baseline, base)):
                    if not program:
                        continue
                    fresh(template, db)
                    results.append(timed([program, "session=" + ldr, "logfile=" + log], a.work))
                    loaded = count_rows(db)
                    if loaded != count:
                        sys.exit("%s: loaded %d rows of %d; see %s" % (name, loaded, count, log))
            if base:
                print("%s %d rows: baseline median %.2f s, CPU %.2f s; quillmoor / baseline %.3f, CPU %.3f"
                      % (name, count, statistics.median(r[0] for r in base), statistics.median(r[2] for r in base),
                         statistics.median(r[0] for r in runs) / statistics.median(r[0] for r in base),
                         statistics.median(r[2] for r in runs) / statistics.median(r[2] for r in base)),
                      flush=True)
            seconds = statistics.median(r[0] for r in runs)
            cpu = statistics.median(r[2] for r in runs)
            peak = max(r[1] for r in runs)
            per_row.append(seconds / count * 1e6)
            print("%s %d rows (%.0f MB): median %.2f s, %.2f us/row, CPU %.2f s, peak %.0f MiB"
                  % (name, count, os.path.getsize(source) / 1e6, seconds, per_row[-1], cpu, peak / 1024),
                  flush=True)
        for source in sources.values():
            os.remove(source)
        print("%s: time per row at the largest size / at the smallest: %.2f (goal: about 1, linear)"
              % (name, per_row[-1] / per_row[0]))


if __name__ == "__main__":
    main()
