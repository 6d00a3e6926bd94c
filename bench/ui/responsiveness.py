#!/usr/bin/env python3
"""How late the window's 10 ms timer comes while long work runs, and what the window costs a load.

Cases, offscreen, each run in a process of its own (qm_ResponsivenessBench):
- csv: a 1M-row CSV file loaded into an empty SQLite table from the wizard's convert page;
- xml: a 130 MB XML document (830k rows) loaded the same way;
- json: a 100 MB JSON array (760k rows, one object a line) loaded the same way;
- stop: the CSV load again, Stop pressed when about 40% of it is done: the time from the click
  to the run's end, and the rows kept must be the rows the run reports;
- sql: "select * from T" over the 1M rows in a SQL window, with its record count.
Before Next the source file's time is set to now, so the run counts its lines or opens its
document afresh, as the command line does, and does not reuse what the page's preview read when
the session opened. How the session opened is shown beside each load: how long the window was
held before its event loop turned, how long the page took to read its file (off the window) and
the timer's longest lateness meanwhile.
The loads alternate with `quillmoor session=...` on the same file into a fresh copy of the same
empty database. Prints per case the medians of the runs: the work's time, the lateness of the
timer (median, 99th percentile, maximum) and, for the loads, the ratio of the window's time to
the command line's; and the machine's load average before and after. Goals: p99 under 50 ms and
maximum under 200 ms in every case; the ratio at 1.05 or below; Stop within 200 ms.
Every program runs with a home of its own under the work folder: the user's settings stay as
they are.
"""
import argparse
import hashlib
import os
import re
import sqlite3
import statistics
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import load_csv  # noqa: E402
import load_document  # noqa: E402
import load_nested  # noqa: E402


def session(path, keys, source, db, log, schema):
    """A load session as the wizard saves it: with its column map, which a session opened at the
    summary page takes as it stands (the command line maps by name without it)."""
    columns = re.findall(r"(\w+) (\w+(?:\(\d+(?:,\d+)?\))?)", schema.split("(", 1)[1])
    names = "|".join(name for name, _ in columns)
    fields = "|".join("%s#%s##" % column for column in columns)
    with open(path, "w", newline="") as out:
        out.write("[Load]\r\n%sDestType=Table\r\nSourceFile=%s\r\nDestTable=T\r\nLoadType=0\r\n"
                  "SaveTo=Database Table\r\nMapColumns=1\r\nColumns=%s\r\nSelectedColumnNames=%s\r\n"
                  "DestFields=%s\r\nLogFile=%s\r\n[TargetDB]\r\nDBType=Sqlite\r\nDatabase=%s\r\n" % (
                      keys, source, "|".join(str(i + 1) for i in range(len(columns))), names, fields, log, db))


def digest(db):
    """A hash of every row of T, in order."""
    h = hashlib.sha256()
    with sqlite3.connect(db) as c:
        for row in c.execute("select * from T order by rowid"):
            h.update(repr(row).encode())
    return h.hexdigest()


def window(bench, args, env):
    """The bench program's line as a dict of floats."""
    out = subprocess.run([bench] + args, env=env, capture_output=True, text=True)
    if out.returncode != 0:
        sys.exit("%s failed (%d): %s%s" % (" ".join(args), out.returncode, out.stdout, out.stderr))
    return {k: float(v) for k, v in (field.split("=") for field in out.stdout.split())}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--bench", required=True, help="qm_ResponsivenessBench")
    ap.add_argument("--quillmoor", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--csv-rows", type=int, default=1000000)
    ap.add_argument("--xml-rows", type=int, default=830000, help="830k rows: 130 MB")
    ap.add_argument("--json-rows", type=int, default=760000, help="760k rows in one array: 100 MB")
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--only", help="the load cases to run, by name: csv,xml,json (csv brings sql and stop)")
    ap.add_argument("--stop-after", type=int, help="ms from Next to Stop in the stop case (default: 40%% "
                    "of the load's time)")
    a = ap.parse_args()
    a.bench, a.quillmoor, a.work = (os.path.abspath(p) for p in (a.bench, a.quillmoor, a.work))
    os.makedirs(a.work, exist_ok=True)
    # Both roads keep recent sessions, settings and logs under the home: one of their own, for
    # the command line too (every child inherits this environment).
    home = os.path.join(a.work, "home")
    os.makedirs(home, exist_ok=True)
    os.environ.update(HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                      XDG_DOCUMENTS_DIR=os.path.join(home, "Documents"))
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    print("load average before: %.2f %.2f %.2f" % os.getloadavg(), flush=True)
    log = os.path.join(a.work, "run.log")
    db = os.path.join(a.work, "q.db")
    cases = []
    wanted = a.only.split(",") if a.only else ["csv", "xml", "json"]
    inputs = [("csv", "load.csv", lambda path: load_csv.generate(path, a.csv_rows), a.csv_rows, load_csv.SCHEMA,
               "ConvertType=CsvToTable\r\nSourceType=Csv\r\nSourceEncodingName=UTF-8\r\nTxtStartRow=1\r\n"
               'SourceDelimiter=,\r\nSourceQuotedBy="\r\nSourceHeader=-1\r\n'),
              ("xml", "load.xml", lambda path: load_nested.write_xml(path, a.xml_rows), a.xml_rows,
               load_nested.SCHEMA, load_nested.FORMATS["xml"][2] + "Sublevel=1\r\n"),
              ("json", "load.json", lambda path: load_document.write_json_array(path, a.json_rows), a.json_rows,
               load_nested.SCHEMA, load_nested.JSON_KEYS + "Sublevel=1\r\n")]
    for name, file, write, rows, schema, keys in inputs:
        if name not in wanted:
            continue
        path = os.path.join(a.work, file)
        if not os.path.exists(path):
            print("generating %s" % path, flush=True)
            write(path)
        print("%s file: %.0f MB" % (name, os.path.getsize(path) / 1e6))
        cases.append((name, path, rows, schema, keys))
    os.sync()
    worst = []
    stop_ms = []
    ratios = []
    for name, source, rows, schema, keys in cases:
        template = load_csv.empty_database(os.path.join(a.work, name), schema)
        ldr = os.path.join(a.work, name + ".ldr")
        session(ldr, keys, source, db, log, schema)
        gui, cli = [], []
        for _ in range(a.runs):
            # In turn, so that the other builds on the machine weigh on both alike.
            load_csv.fresh(template, db)
            result = window(a.bench, ["load", ldr, db], env)
            if int(result["rows"]) != rows or load_csv.count(db) != rows:
                sys.exit("%s: the window loaded %d rows of %d; see %s" % (name, result["rows"], rows, log))
            gui.append(result)
            loaded = digest(db)
            load_csv.fresh(template, db)
            cli.append(load_csv.timed([a.quillmoor, "session=" + ldr, "logfile=" + log], a.work)[0] * 1000)
            if load_csv.count(db) != rows:
                sys.exit("%s: the command line loaded %d rows of %d" % (name, load_csv.count(db), rows))
            if digest(db) != loaded:
                sys.exit("%s: the window loaded other values than the command line" % name)
        report(name, gui, statistics.median(cli), worst)
        ratios.append(statistics.median(r["work_ms"] for r in gui) / statistics.median(cli))
        if name == "csv":
            # The table holds the command line's full load here.
            sql = [window(a.bench, ["sql", db, "select * from T"], env) for _ in range(a.runs)]
            if any(int(r["rows"]) != rows for r in sql):
                sys.exit("sql: the window counted %s rows of %d" % ([r["rows"] for r in sql], rows))
            report("sql", sql, None, worst)
            stopped = []
            for _ in range(a.runs):
                load_csv.fresh(template, db)
                after = a.stop_after or int(statistics.median(r["work_ms"] for r in gui) * 0.4)
                result = window(a.bench, ["load", ldr, db, str(after)], env)
                kept = load_csv.count(db)
                if not 0 < kept < rows or int(result["rows"]) != kept:
                    sys.exit("stop: the run reported %d rows, the table holds %d" % (result["rows"], kept))
                stopped.append(result)
            report("stop", stopped, None, worst)
            stop_ms = [r["stop_ms"] for r in stopped]
            print("stop from the click to the run's end: median %.1f ms, max %.1f ms (rows kept: median %d)" % (
                statistics.median(stop_ms), max(stop_ms), statistics.median(r["rows"] for r in stopped)),
                flush=True)
    print("load average after: %.2f %.2f %.2f" % os.getloadavg())
    ok = all(p99 < 50 and most < 200 for p99, most in worst) and (not stop_ms or max(stop_ms) < 200) and max(ratios) <= 1.05
    print("goals (lateness p99 < 50 ms and max < 200 ms in every case, loads within 1.05 of the command "
          "line, Stop within 200 ms): %s" % ("met" if ok else "NOT met"))


def report(name, runs, cli_ms, worst):
    med = {k: statistics.median(r[k] for r in runs) for k in runs[0]}
    line = "%-4s work %7.0f ms  lateness median %5.2f  p99 %6.2f  max %7.2f ms (ticks %d)" % (
        name, med["work_ms"], med["median_ms"], med["p99_ms"], med["max_ms"], med["ticks"])
    if cli_ms:
        line += "  command line %7.0f ms  ratio %.3f" % (cli_ms, med["work_ms"] / cli_ms)
    if "open_ms" in med:
        line += "  (session opened: window held %.0f ms, page read in %.0f ms, lateness max %.2f ms)" % (
            med["open_ms"], med["open_read_ms"], med["open_max_ms"])
    print(line, flush=True)
    worst.append((med["p99_ms"], med["max_ms"]))


if __name__ == "__main__":
    main()
