#!/usr/bin/env python3
"""Times a CSV load into SQLite by quillmoor against the SQLite shell's own import.

Generates a CSV file (8 columns: integers, decimals, dates, quoted text with
embedded commas and quotes) and an empty typed table, then runs, interleaved,
`quillmoor session=...` (Append into the table) and
`sqlite3 <db> ".import --csv --skip 1 <file> <table>"`, each into a fresh copy
of the empty database. Prints the median times, their ratio and the peak
resident memory of the loads. With --terminal, quillmoor's stderr is a
pseudo-terminal, so that it draws its progress line as it does at a console.
"""
import argparse
import os
import pty
import random
import shutil
import sqlite3
import statistics
import subprocess
import sys
import threading
import time

SCHEMA = """create table T (
    ID integer, QTY integer, PRICE numeric(12,2), RATE real,
    SOLD date, STAMP datetime, NAME varchar(40), NOTE varchar(120))"""

FIRST = ["Ann", "Bob", "Chen", "Dara", "Emil", "Hana", "Ivo", "Jun", "Lena", "Mateo", "Priya", "Sven"]
LAST = ["Smith", "O'Neil", "Novak", "Garcia", "Okafor", "Rossi", "Tanaka", "Dubois", "Silva", "Moreau"]
NOTES = ["plain note", "with, a comma", 'with "quotes", and a comma', "", "a longer note about the order, "
         "its delivery and its payment"]


def generate(path, rows):
    rnd = random.Random(42)
    with open(path, "w", newline="") as out:
        out.write("ID,QTY,PRICE,RATE,SOLD,STAMP,NAME,NOTE\r\n")
        chunk = []
        for i in range(1, rows + 1):
            name = '"%s, %s"' % (rnd.choice(LAST), rnd.choice(FIRST))
            note = rnd.choice(NOTES)
            if "," in note or '"' in note:
                note = '"' + note.replace('"', '""') + '"'
            chunk.append("%d,%d,%d.%02d,%.4f,%04d-%02d-%02d,%04d-%02d-%02d %02d:%02d:%02d,%s,%s\r\n" % (
                i, rnd.randint(1, 500), rnd.randint(1, 99999), rnd.randint(0, 99), rnd.random(),
                rnd.randint(2000, 2024), rnd.randint(1, 12), rnd.randint(1, 28),
                rnd.randint(2000, 2024), rnd.randint(1, 12), rnd.randint(1, 28),
                rnd.randint(0, 23), rnd.randint(0, 59), rnd.randint(0, 59), name, note))
            if len(chunk) == 10000:
                out.write("".join(chunk))
                chunk = []
        out.write("".join(chunk))


def session(path, csv, db):
    with open(path, "w", newline="") as out:
        out.write("[Load]\r\nConvertType=CsvToTable\r\nSourceType=Csv\r\nDestType=Table\r\n"
                  "SourceFile=%s\r\nSourceEncodingName=UTF-8\r\nTxtStartRow=1\r\nSourceDelimiter=,\r\n"
                  'SourceQuotedBy="\r\nSourceHeader=-1\r\nDestTable=T\r\nLoadType=0\r\n'
                  "SaveTo=Database Table\r\n\r\n[TargetDB]\r\nDBType=Sqlite\r\nDatabase=%s\r\n" % (csv, db))


def timed(args, cwd, stdout_path=None, terminal=False):
    """Wall seconds, peak resident KiB and CPU seconds (user + system) of one
    run; fails on a non-zero exit. Standard output goes to stdout_path when
    given, else nowhere. With terminal, stderr is a pseudo-terminal read as
    the program writes it.

    The peak comes from /usr/bin/time: a process started straight from this
    script would count the script's own memory, which it inherits at the fork.
    """
    peak_file = os.path.join(cwd, "peak.txt")
    out = open(stdout_path, "wb") if stdout_path else subprocess.DEVNULL
    command = ["/usr/bin/time", "-f", "%M %U %S", "-o", peak_file] + args
    try:
        start = time.perf_counter()
        if terminal:
            returncode, err = run_on_terminal(command, cwd, out)
        else:
            proc = subprocess.run(command, cwd=cwd, stdout=out, stderr=subprocess.PIPE)
            returncode, err = proc.returncode, proc.stderr
        seconds = time.perf_counter() - start
    finally:
        if stdout_path:
            out.close()
    if returncode != 0:
        sys.exit("%s failed (%d): %s" % (args[0], returncode, err.decode(errors="replace")))
    with open(peak_file) as f:
        peak, user, system = f.read().split()[-3:]
    return seconds, int(peak), float(user) + float(system)


def run_on_terminal(command, cwd, out):
    """Exit code and stderr bytes of a run whose stderr is a pseudo-terminal."""
    master, slave = pty.openpty()
    proc = subprocess.Popen(command, cwd=cwd, stdout=out, stderr=slave)
    os.close(slave)
    chunks = []

    def drain():
        while True:
            try:
                data = os.read(master, 65536)
            except OSError:  # EIO: the last writer is gone
                break
            if not data:
                break
            chunks.append(data)

    reader = threading.Thread(target=drain)
    reader.start()
    returncode = proc.wait()
    reader.join()
    os.close(master)
    return returncode, b"".join(chunks)


def count(db):
    with sqlite3.connect(db) as c:
        return c.execute("select count(*) from T").fetchone()[0]


def empty_database(work, schema):
    """A new database in the work folder holding only the table of the schema."""
    os.makedirs(work, exist_ok=True)
    template = os.path.join(work, "empty.db")
    if os.path.exists(template):
        os.remove(template)
    with sqlite3.connect(template) as c:
        c.execute(schema)
    return template


def fresh(template, db):
    for suffix in ("", "-wal", "-shm"):
        if os.path.exists(db + suffix):
            os.remove(db + suffix)
    shutil.copyfile(template, db)


def compare(runs, rows, theirs_name, run_ours, run_theirs, run_baseline=None):
    """Runs quillmoor and the other tool in turn (each a timed() result) and
    prints every run, the median times and their ratio (goal 1.0 or below),
    the CPU times and the peak memory of quillmoor. With run_baseline, another
    build of quillmoor runs in each round too, for a before-and-after ratio."""
    ours, theirs, base = [], [], []
    for run in range(runs):
        # Interleaved, so that the load of the machine hits both alike.
        q = run_ours()
        s = run_theirs()
        ours.append(q)
        theirs.append(s)
        print("run %d: quillmoor %.3f s (CPU %.2f s, %d KiB peak), %s %.3f s (CPU %.2f s, %d KiB peak)"
              % (run + 1, q[0], q[2], q[1], theirs_name, s[0], s[2], s[1]), flush=True)
        if run_baseline:
            b = run_baseline()
            base.append(b)
            print("    baseline quillmoor %.3f s (CPU %.2f s, %d KiB peak)" % (b[0], b[2], b[1]), flush=True)
    if base:
        mb, cb = statistics.median(r[0] for r in base), statistics.median(r[2] for r in base)
        mq, cq = statistics.median(r[0] for r in ours), statistics.median(r[2] for r in ours)
        print("baseline: median %.3f s (CPU %.2f s); quillmoor / baseline %.3f, CPU %.3f; baseline / %s %.3f"
              % (mb, cb, mq / mb, cq / cb, theirs_name, mb / statistics.median(r[0] for r in theirs)))
    mq, ms = statistics.median(r[0] for r in ours), statistics.median(r[0] for r in theirs)
    print("rows %d: median quillmoor %.3f s, %s %.3f s, ratio %.3f (goal <= 0.7)"
          % (rows, mq, theirs_name, ms, mq / ms))
    cq, cs = statistics.median(r[2] for r in ours), statistics.median(r[2] for r in theirs)
    print("CPU (user + system): median quillmoor %.2f s, %s %.2f s, ratio %.3f"
          % (cq, theirs_name, cs, cq / cs if cs else float("nan")))
    print("peak resident memory at %d rows: %.1f MiB (goal < 64 MiB)" % (rows, max(r[1] for r in ours) / 1024))
    return ours


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--quillmoor", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--rows", type=int, default=1000000)
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--memory-rows", type=int, default=4000000,
                    help="a second file this long is loaded once to compare peak memory (0: skip)")
    ap.add_argument("--baseline", help="another build of quillmoor, run in each round too")
    ap.add_argument("--insert-loop", help="bench/dac's csv_insert_loop: the bare typed insert loop, timed too")
    ap.add_argument("--terminal", action="store_true",
                    help="quillmoor's stderr is a pseudo-terminal: it draws its progress line")
    a = ap.parse_args()
    template = empty_database(a.work, SCHEMA)

    def prepare(rows):
        csv = os.path.join(a.work, "load_%d.csv" % rows)
        if not os.path.exists(csv):
            print("generating %s" % csv, flush=True)
            generate(csv, rows)
        return csv

    def load_quillmoor(csv, rows, program=None):
        db = os.path.join(a.work, "q.db")
        fresh(template, db)
        ldr = os.path.join(a.work, "load.ldr")
        session(ldr, csv, db)
        log = os.path.join(a.work, "run.log")
        if os.path.exists(log):
            os.remove(log)
        result = timed([program or a.quillmoor, "session=" + ldr, "logfile=" + log], a.work, terminal=a.terminal)
        if count(db) != rows:
            sys.exit("quillmoor loaded %d rows of %d; see %s" % (count(db), rows, log))
        return result

    def load_shell(csv, rows):
        db = os.path.join(a.work, "s.db")
        fresh(template, db)
        result = timed(["sqlite3", db, ".import --csv --skip 1 %s T" % csv], a.work)
        if count(db) != rows:
            sys.exit("sqlite3 loaded %d rows of %d" % (count(db), rows))
        return result

    loops = []

    def load_shell_and_loop(csv, rows):
        result = load_shell(csv, rows)
        if a.insert_loop:
            db = os.path.join(a.work, "l.db")
            fresh(template, db)
            out = subprocess.run([a.insert_loop, csv, db], check=True, stdout=subprocess.PIPE, text=True).stdout
            loaded, wall, cpu = out.split()[0], float(out.split()[2]), float(out.split()[3])
            if int(loaded) != rows or count(db) != rows:
                sys.exit("the insert loop loaded %s rows of %d" % (loaded, rows))
            loops.append((wall, cpu))
            print("    bare typed insert loop %.3f s (CPU %.2f s)" % (wall, cpu), flush=True)
        return result

    csv = prepare(a.rows)
    start_load = os.getloadavg()
    print("load average at the start: %s" % " ".join("%.2f" % v for v in start_load), flush=True)
    theirs = []

    def load_shell_kept(csv, rows):
        result = load_shell_and_loop(csv, rows)
        theirs.append(result)
        return result

    ours = compare(a.runs, a.rows, "sqlite3 .import", lambda: load_quillmoor(csv, a.rows),
                   lambda: load_shell_kept(csv, a.rows),
                   (lambda: load_quillmoor(csv, a.rows, a.baseline)) if a.baseline else None)
    cpu = statistics.median(r[2] for r in ours) / statistics.median(r[2] for r in theirs)
    wall = statistics.median(r[0] for r in ours) / statistics.median(r[0] for r in theirs)
    print("load average at the end: %s" % " ".join("%.2f" % v for v in os.getloadavg()))
    print("ROW CSV load %dx8 vs sqlite3 .import: CPU %.3f, wall %.3f (goal: CPU <= 0.8 at any machine load): %s"
          % (a.rows, cpu, wall, "met" if cpu <= 0.8 else "NOT met"), flush=True)
    if loops:
        lw, lc = statistics.median(r[0] for r in loops), statistics.median(r[1] for r in loops)
        qw, qc = statistics.median(r[0] for r in ours), statistics.median(r[2] for r in ours)
        print("bare typed insert loop: median %.3f s (CPU %.2f s); quillmoor / loop %.3f, CPU %.3f (goal <= 1.15)"
              % (lw, lc, qw / lw, qc / lc))
    if a.memory_rows:
        big = prepare(a.memory_rows)
        _, peak, _ = load_quillmoor(big, a.memory_rows)
        print("peak resident memory at %d rows: %.1f MiB (goal: no more than at %d rows)"
              % (a.memory_rows, peak / 1024, a.rows))
        os.remove(big)


if __name__ == "__main__":
    main()
