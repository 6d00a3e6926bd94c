#!/bin/sh
# One text cell of 100 MB (--mb) loaded into SQLite from a CSV field, a JSON string, an XML text and
# an .xlsx shared and inline string: the peak resident memory of each (goal: the cell held at most
# twice, about 2 x the cell above the line "empty"). The files are generated, never committed.
# Arguments go to big_cell.py (--mb, --runs, --only). QUILLMOOR may name a build to measure;
# BASE a second one (the main branch's) to measure in the same rounds, in the same scratch home.
set -eu
cd "$(dirname "$0")/.."
. bench/program.sh
if [ -n "${BASE:-}" ]; then
    printf '#!/bin/sh\nHOME="%s" XDG_CONFIG_HOME="%s/.config" exec "%s" "$@"\n' \
        "$BENCH_HOME" "$BENCH_HOME" "$BASE" > "$BENCH_HOME/base"
    chmod +x "$BENCH_HOME/base"
    set -- --base "$BENCH_HOME/base" "$@"
fi
exec python3 bench/big_cell.py --quillmoor "$QUILLMOOR" --work "$PWD/build/big_cell" "$@"
