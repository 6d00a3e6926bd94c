#!/bin/sh
# 8 sheets of 65,536 rows by 8 columns written once as .xls by xlwt, loaded ("ALL", header rows)
# into an empty typed SQLite table by `quillmoor session=<.xlf>` against xlrd reading every
# cell of the same workbook, in the same rounds. Goals: quillmoor's cells per second at 10
# times xlrd's or more (medians of 5), its peak resident memory under 64 MiB.
# Arguments go to load_xls.py (--runs). With QUILLMOOR set, that program is timed and nothing
# is built.
set -eu
cd "$(dirname "$0")/.."
# xlwt writes the workbook; xlrd is the yardstick.
./scripts/install-deps.sh python3-xlwt python3-xlrd
. bench/program.sh
exec python3 bench/load_xls.py --quillmoor "$QUILLMOOR" --work "$PWD/build/load_xls" "$@"
