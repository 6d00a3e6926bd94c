#!/bin/sh
# The window's responsiveness, offscreen: a 1M-row CSV load and a 130 MB XML load started from
# the wizard's convert page, and a select of the 1M rows with their count in a SQL window, while
# a 10 ms timer of the GUI thread records how late it comes; the loads against the command line
# on the same files. Goals: the timer's 99th percentile under 50 ms and its maximum under
# 200 ms in every case; each load's time within 1.05 of the command line's (medians).
# Stop must end the load within 200 ms. Every program runs with a home of its own under the work
# folder. Arguments go to responsiveness.py (--csv-rows, --xml-rows, --runs, --stop-after).
set -eu
cd "$(dirname "$0")/../.."
. bench/program.sh
. bench/group.sh
bench_build qm_ResponsivenessBench
exec /usr/bin/python3 bench/ui/responsiveness.py --bench "$PWD/$BENCH_BUILD/bench/ui/qm_ResponsivenessBench" \
    --quillmoor "$QUILLMOOR" --work "$PWD/build/responsiveness" "$@"
