#!/bin/sh
# The same 1M-row, 8-column SQLite table unloaded by quillmoor into CSV, JSON
# ("Array With Name") and XML (child elements), interleaved, several runs
# each. Goal: the median JSON and XML times each no more than 1.5 times the
# median CSV time of the same run. Arguments go to unload.py (--rows, --runs).
exec "$(dirname "$0")/unload_csv.sh" --mode formats "$@"
