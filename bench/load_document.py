#!/usr/bin/env python3
"""Times an XML document and a JSON array (one document each, not JSON Lines) loaded into SQLite.

The rows of load_nested.py, written as one XML document (about 130 MB) and as one JSON array
(about 100 MB), loaded by `quillmoor session=...` (Append) into a fresh copy of an empty typed
table. With --baseline another build runs in the same rounds. Prints the median time, the CPU
time and the peak resident memory of each, and the peak as a multiple of the file's size
(goal: 1.3 or less, the time no worse than the baseline's).
"""
import argparse
import os
import statistics
import sys

from load_csv import count as count_rows, empty_database, fresh, timed
from load_nested import JSON_KEYS, SCHEMA, XML_KEYS, json_object, rows, write_session, write_xml


def write_json_array(path, count):
    with open(path, "w", encoding="utf-8", newline="") as out:
        out.write("[\n")
        for r in rows(count):
            out.write(("," if r[0] > 1 else "") + json_object(r) + "\n")
        out.write("]\n")


FORMATS = {
    "xml": (".xml", write_xml, XML_KEYS),
    "json": (".json", write_json_array, JSON_KEYS),
}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--quillmoor", required=True)
    ap.add_argument("--baseline", help="another build of quillmoor, run in turn with it")
    ap.add_argument("--work", required=True)
    ap.add_argument("--xml-rows", type=int, default=825000)
    ap.add_argument("--json-rows", type=int, default=760000)
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--only", choices=sorted(FORMATS), help="one of the two documents")
    a = ap.parse_args()
    os.makedirs(a.work, exist_ok=True)
    template = empty_database(a.work, SCHEMA)
    print("load average at the start: %s" % " ".join("%.2f" % v for v in os.getloadavg()), flush=True)
    verdicts = []
    for name in [a.only] if a.only else ("xml", "json"):
        ext, write, keys = FORMATS[name]
        count = a.xml_rows if name == "xml" else a.json_rows
        source = os.path.join(a.work, "document_%d%s" % (count, ext))
        if not os.path.exists(source):
            print("generating %s" % source, flush=True)
            write(source, count)
            os.sync()
        size = os.path.getsize(source)
        db = os.path.join(a.work, "q.db")
        ldr = os.path.join(a.work, "load.ldr")
        write_session(ldr, keys, source, db)
        log = os.path.join(a.work, "run.log")
        results = {"quillmoor": [], "baseline": []}
        for _ in range(a.runs):
            for label, program in (("quillmoor", a.quillmoor), ("baseline", a.baseline)):
                if not program:
                    continue
                fresh(template, db)
                results[label].append(timed([program, "session=" + ldr, "logfile=" + log], a.work))
                loaded = count_rows(db)
                if loaded != count:
                    sys.exit("%s (%s): loaded %d rows of %d; see %s" % (name, label, loaded, count, log))
        for label, runs in results.items():
            if not runs:
                continue
            peak = statistics.median(r[1] for r in runs) * 1024
            print("%s %s, %d rows, %.0f MB: median %.2f s, CPU %.2f s, peak %.0f MiB = %.2f x the file"
                  % (name, label, count, size / 1e6, statistics.median(r[0] for r in runs),
                     statistics.median(r[2] for r in runs), peak / 2**20, peak / size), flush=True)
        ours = results["quillmoor"]
        over = statistics.median(r[1] for r in ours) * 1024 / size
        verdicts.append("ROW %s document peak RSS over the file: %.2f x (%.0f MB file, CPU %.2f s, wall %.2f s) "
                        "(goal: 1.3 x or less): %s"
                        % (name.upper(), over, size / 1e6, statistics.median(r[2] for r in ours),
                           statistics.median(r[0] for r in ours), "met" if over <= 1.3 else "NOT met"))
        if results["baseline"]:
            print("%s: time quillmoor / baseline %.3f (goal: 1.0 or less); peak goal: 1.3 x the file or less"
                  % (name, statistics.median(r[0] for r in results["quillmoor"]) /
                     statistics.median(r[0] for r in results["baseline"])), flush=True)
        os.remove(source)
    print("load average at the end: %s" % " ".join("%.2f" % v for v in os.getloadavg()))
    for line in verdicts:
        print(line, flush=True)


if __name__ == "__main__":
    main()
