#!/usr/bin/env python3
"""Times how a command-line run of quillmoor starts against the SQLite shell.

Rows, each with its goal:
- `quillmoor --version` against `sqlite3 :memory: 'select 1'`: at most 2 times the shell's
  median wall and CPU time;
- a 1-row CSV load (`quillmoor session=...`, Append into an empty typed table) against the
  shell's `.import --csv --skip 1` of the same file into the same schema, each into a fresh copy
  of the empty database: at most 2 times, wall and CPU;
- the resident floor of a command-line run (the peak resident memory of the 1-row load): at most
  10 MiB.

The commands run in interleaved rounds (ours, then the yardstick, in every round), so a machine
whose load drifts hits both alike; the medians are compared. CPU time is user + system of the
process itself, from the kernel's accounting of the reaped child. The peak resident memory comes
from /usr/bin/time in runs of their own: a child forked from this script would count the
script's memory, which it inherits at the fork.
"""
import argparse
import os
import shutil
import sqlite3
import statistics
import subprocess
import sys
import time

from load_csv import empty_database, fresh, session

SCHEMA = "create table T (ID integer, QTY integer, PRICE numeric(12,2), NAME varchar(40))"
CSV = 'ID,QTY,PRICE,NAME\r\n1,7,12.50,"Novak, Ann"\r\n'


def run(args, env, cwd):
    """Wall and CPU seconds of one run; fails on a non-zero exit."""
    start = time.perf_counter()
    proc = subprocess.Popen(args, cwd=cwd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - start
    err = proc.stderr.read()
    proc.stderr.close()
    proc.returncode = os.waitstatus_to_exitcode(status)
    if proc.returncode != 0:
        sys.exit("%s failed (%d): %s" % (" ".join(args), proc.returncode, err.decode(errors="replace")))
    return wall, usage.ru_utime + usage.ru_stime


def peak_kib(args, env, cwd):
    """Peak resident memory of one run, in KiB."""
    peak_file = os.path.join(cwd, "peak.txt")
    subprocess.run(["/usr/bin/time", "-f", "%M", "-o", peak_file] + args, cwd=cwd, env=env, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(peak_file) as f:
        return int(f.read().split()[-1])


def verdict(met):
    return "met" if met else "NOT met"


def compare(name, rounds, ours, theirs, theirs_name, goal):
    """Runs both in turn for the rounds, prints the medians, their ratios and the verdict."""
    mine, yard = [], []
    for _ in range(rounds):
        mine.append(ours())
        yard.append(theirs())
    mw, mc = statistics.median(r[0] for r in mine), statistics.median(r[1] for r in mine)
    yw, yc = statistics.median(r[0] for r in yard), statistics.median(r[1] for r in yard)
    wall, cpu = mw / yw, mc / yc if yc else float("inf")
    print("%s: median quillmoor %.2f ms (CPU %.2f ms), %s %.2f ms (CPU %.2f ms)"
          % (name, mw * 1e3, mc * 1e3, theirs_name, yw * 1e3, yc * 1e3))
    print("    ratio %.2fx wall, %.2fx CPU (goal <= %gx): %s"
          % (wall, cpu, goal, verdict(wall <= goal and cpu <= goal)), flush=True)
    return wall <= goal and cpu <= goal


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--quillmoor", required=True, help="the program itself (not a wrapper script)")
    ap.add_argument("--home", required=True, help="a scratch home for the program's settings")
    ap.add_argument("--work", required=True)
    ap.add_argument("--rounds", type=int, default=21)
    a = ap.parse_args()
    a.quillmoor = os.path.abspath(a.quillmoor)
    sqlite = shutil.which("sqlite3")
    if not sqlite:
        sys.exit("sqlite3 (the shell) is not installed; scripts/install-deps.sh installs it")
    os.makedirs(a.work, exist_ok=True)
    env = dict(os.environ, HOME=a.home, XDG_CONFIG_HOME=os.path.join(a.home, ".config"))
    for name in ("DISPLAY", "WAYLAND_DISPLAY"):
        env.pop(name, None)

    template = empty_database(a.work, SCHEMA)
    csv = os.path.join(a.work, "one.csv")
    with open(csv, "w", newline="") as f:
        f.write(CSV)
    q_db, s_db = os.path.join(a.work, "q.db"), os.path.join(a.work, "s.db")
    ldr = os.path.join(a.work, "one.ldr")
    session(ldr, csv, q_db)

    def load_ours():
        fresh(template, q_db)
        return run([a.quillmoor, "session=" + ldr], env, a.work)

    def load_theirs():
        fresh(template, s_db)
        return run([sqlite, s_db, ".import --csv --skip 1 %s T" % csv], env, a.work)

    load_avg = os.getloadavg()
    print("load average %.2f %.2f %.2f, %d CPUs, %d rounds"
          % (load_avg[0], load_avg[1], load_avg[2], os.cpu_count(), a.rounds), flush=True)
    # A first run of each, not counted, so that both start from a warm page cache.
    load_ours(), load_theirs(), run([a.quillmoor, "--version"], env, a.work)
    met = compare("--version vs sqlite3 :memory: 'select 1'", a.rounds,
                  lambda: run([a.quillmoor, "--version"], env, a.work),
                  lambda: run([sqlite, ":memory:", "select 1"], env, a.work), "sqlite3", 2)
    met &= compare("1-row CSV load vs sqlite3 .import", a.rounds, load_ours, load_theirs, "sqlite3", 2)
    for db in (q_db, s_db):
        with sqlite3.connect(db) as c:
            rows = c.execute("select * from T").fetchall()
        if rows != [(1, 7, 12.5, "Novak, Ann")]:
            sys.exit("%s holds %r, not the file's row" % (db, rows))

    peaks, yard = [], []
    for _ in range(max(3, a.rounds // 4)):
        fresh(template, q_db)
        peaks.append(peak_kib([a.quillmoor, "session=" + ldr], env, a.work))
        fresh(template, s_db)
        yard.append(peak_kib([sqlite, s_db, ".import --csv --skip 1 %s T" % csv], env, a.work))
    floor = statistics.median(peaks) / 1024
    print("resident floor of a command-line run (1-row load): median %.1f MiB (max %.1f), sqlite3 .import %.1f MiB"
          % (floor, max(peaks) / 1024, statistics.median(yard) / 1024))
    print("    goal <= 10 MiB: %s" % verdict(floor <= 10))
    met &= floor <= 10
    end = os.getloadavg()
    print("load average at the end %.2f %.2f %.2f (%.2f at the start)" % (end[0], end[1], end[2], load_avg[0]))
    return 0 if met else 1


if __name__ == "__main__":
    sys.exit(main())
