"""The package read and write benchmarks, in interleaved runs with peak memory.

Usage: packages.py BENCH_BINARY DATA_FOLDER [RUNS]
- read: sheet1.xml of a generated 1M x 8 .xlsx through our XML reader, every cell's reference,
  type and value decoded, against openpyxl's read-only mode reading the same values;
  goal: 20 times faster or better, our peak RSS under 64 MiB.
- write: the 1M x 8 sheet part through our XML writer into a deflated member with the other
  parts, against libxlsxwriter's constant_memory workbook of the same cells; goal: at most 0.3
  of its time, peak RSS under 64 MiB and flat from 250k to 1M rows.
"""
import os
import statistics
import subprocess
import sys

binary, data = sys.argv[1], sys.argv[2]
runs = int(sys.argv[3]) if len(sys.argv) > 3 else 3
python = "/usr/bin/python3"
here = os.path.dirname(os.path.abspath(__file__))
source = os.path.join(data, "read_1m.xlsx")
if not os.path.exists(source):
    print("generating", source, flush=True)
    subprocess.run([python, os.path.join(here, "make_xlsx.py"), source, "1000000"], check=True)


def measure(command):
    """Wall seconds as the program reports them, its cell count, and peak RSS in MiB."""
    result = subprocess.run(["/usr/bin/time", "-f", "%M"] + command, capture_output=True, text=True, check=True)
    seconds, cells, _ = result.stdout.split()
    rss_kib = int(result.stderr.strip().splitlines()[-1])
    return float(seconds), int(cells), rss_kib / 1024


jobs = {
    "ours read 1M": [binary, "--read", source],
    "openpyxl read-only 1M": [python, os.path.join(here, "read_openpyxl.py"), source],
    "ours write 250k": [binary, "--write", os.path.join(data, "ours_250k.xlsx"), "250000"],
    "ours write 1M": [binary, "--write", os.path.join(data, "ours_1m.xlsx"), "1000000"],
    "libxlsxwriter 1M": [binary, "--xlsxwriter", os.path.join(data, "lxw_1m.xlsx"), "1000000"],
}
results = {name: [] for name in jobs}
for run in range(runs):
    for name, command in jobs.items():
        results[name].append(measure(command))
        print("run %d %-24s %.2f s %d cells %.1f MiB" % ((run + 1, name) + results[name][-1]), flush=True)

median = {name: statistics.median(r[0] for r in rs) for name, rs in results.items()}
peak = {name: max(r[2] for r in rs) for name, rs in results.items()}
print()
for name in jobs:
    print("%-24s median %.2f s  peak RSS %.1f MiB" % (name, median[name], peak[name]))
print("read: openpyxl / ours = %.1f (goal >= 20)" % (median["openpyxl read-only 1M"] / median["ours read 1M"]))
print("write: ours / libxlsxwriter = %.3f (goal <= 0.3)" % (median["ours write 1M"] / median["libxlsxwriter 1M"]))
print("write peak RSS 250k %.1f MiB, 1M %.1f MiB (goal < 64, flat)" % (peak["ours write 250k"], peak["ours write 1M"]))
subprocess.run([python, "-c", "import zipfile, sys; z = zipfile.ZipFile(sys.argv[1]); assert z.testzip() is None",
                os.path.join(data, "ours_1m.xlsx")], check=True)
