#!/bin/sh
# How a command-line run of quillmoor starts, against the SQLite shell: `quillmoor --version`
# against `sqlite3 :memory: 'select 1'` and a 1-row CSV load against a 1-row `.import` (goals: at
# most 2 times the shell's median wall and CPU time), and the resident floor of a command-line
# run (goal: at most 10 MiB). Interleaved rounds; the load average is printed.
# Arguments go to startup.py (--rounds).
set -eu
cd "$(dirname "$0")/.."
. bench/program.sh
# The program itself, with the scratch home given directly: a wrapper script would add a shell's
# start to every run of so short a command.
exec python3 bench/startup.py --quillmoor "$QUILLMOOR_PROGRAM" --home "$BENCH_HOME" \
    --work "$PWD/build/startup" "$@"
