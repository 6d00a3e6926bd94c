#!/bin/sh
# Counts what a one-row load (from a text file and from a workbook) and a one-row unload through
# the real program open: the session file, the source file and the settings store, traced with strace, and the statements the
# data-access layer prepares (its own counters, QM_DAC_STATEMENT_COUNTS). Each runs twice: on
# sessions saved a while ago, as a scheduled run meets them, and on sessions saved just before
# the run, within the same second, as a script or the window runs them. Fails when the session
# file is read more than once, the source file opened more than twice (a sample and the run), the
# workbook opened more than once (read once for the item's preparation and its rows), the
# settings store written more than once, or the unload counts its rows more than once.
# MAX_SESSION_OPENS, MAX_SOURCE_OPENS and MAX_WORKBOOK_OPENS set other ceilings.
# Usage: scripts/count-io.sh [program]   (default: the test build's quillmoor)
# KEEP=1 keeps the work folder with the traces and names it.
set -eu
cd "$(dirname "$0")/.."
PROGRAM=$(realpath "${1:-build/test/app/quillmoor}")
MAX_SESSION_OPENS=${MAX_SESSION_OPENS:-1}
MAX_SOURCE_OPENS=${MAX_SOURCE_OPENS:-2}
MAX_WORKBOOK_OPENS=${MAX_WORKBOOK_OPENS:-1}
command -v strace >/dev/null || { echo "count-io: strace is not installed" >&2; exit 1; }
work=$(mktemp -d)
if [ -n "${KEEP:-}" ]; then echo "count-io: traces in $work"; else trap 'rm -rf "$work"' EXIT; fi
# A home of its own: the run must not touch the user's settings.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DOCUMENTS_DIR="$work/home/Documents"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DOCUMENTS_DIR"
# The leak checker stops the process with ptrace, which strace already holds: leaks are the
# suite's to find.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

printf 'ID,NAME\r\n1,One\r\n' >"$work/one.csv"
sqlite3 "$work/t.db" 'create table T (ID integer, NAME varchar(20)); create table W (ID integer, NAME varchar(20));'
# The workbook written by an independent writer (Debian's python3-openpyxl).
/usr/bin/python3 -c 'import sys, openpyxl
book = openpyxl.Workbook()
sheet = book.active
sheet.title = "Data"
sheet.append(["ID", "NAME"])
sheet.append([1, "One"])
book.save(sys.argv[1])' "$work/one.xlsx"
# save_sessions: writes the load and unload sessions, as a save does.
save_sessions() {
    printf '[Load]\r\nConvertType=CsvToTable\r\nSourceType=Csv\r\nDestType=Table\r\nSourceFile=%s\r\nSourceEncodingName=UTF-8\r\nSourceDelimiter=,\r\nSourceHeader=-1\r\nDestTable=T\r\nLoadType=0\r\n[TargetDB]\r\nDBType=Sqlite\r\nDatabase=%s\r\n' \
        "$work/one.csv" "$work/t.db" >"$work/load.ldr"
    printf '[Unload]\r\nConvertType=TableToSelectFile\r\nSourceType=Table\r\nDestType=Csv\r\nEncoding=UTF-8\r\nSourceTable=T\r\nDestFile=%s\r\n[SourceDB]\r\nDBType=Sqlite\r\nDatabase=%s\r\n' \
        "$work/out.csv" "$work/t.db" >"$work/unload.uld"
    printf '[Load]\r\nConvertType=ExcelToTable\r\nSourceType=Excel\r\nDestType=Table\r\nSourceFile=%s\r\nSheet=Data\r\nHeader=-1\r\nDestTable=W\r\nLoadType=0\r\n[TargetDB]\r\nDBType=Sqlite\r\nDatabase=%s\r\n' \
        "$work/one.xlsx" "$work/t.db" >"$work/excel.ldr"
}
save_sessions
status=0
# run NAME SESSION: runs the program under strace; the trace is $work/NAME.trace.
run() {
    QM_DAC_STATEMENT_COUNTS="$work/$1.dac" \
        strace -f -qq -e trace=openat,rename,renameat,renameat2 -o "$work/$1.trace" \
        "$PROGRAM" session="$2" logfile="$work/$1.log" 2>/dev/null || {
        echo "count-io: the $1 failed:" >&2
        cat "$work/$1.log" >&2 || true
        status=1
    }
}
# opens TRACE FILE: how many times the file was opened for reading or writing.
opens() { grep -c "openat([^\"]*\"$2\"" "$1" || true; }
# statements FILE KEY: the layer's count of prepared statements (prepared) or of row counts (counts).
statements() { sed -n "s/.*$2=\([0-9]*\).*/\1/p" "$1" 2>/dev/null | tail -n 1; }
# replaced TRACE FILE: how many times a new version was renamed onto the file.
replaced() { grep -cE "rename(at2?)?\(.*\"$2\"(, [^\"]*)?\) = 0" "$1" || true; }
check() {
    if [ "$3" -gt "$4" ]; then
        echo "count-io: $1: $2 $3 times (at most $4)" >&2
        status=1
    else
        echo "count-io: $1: $2 $3 times"
    fi
}

# A first run makes the settings store, as any first run on a machine does; the traced runs
# meet it in place.
for first in load.ldr unload.uld excel.ldr; do
    "$PROGRAM" session="$work/$first" logfile="$work/first.log" >/dev/null 2>&1 || {
        echo "count-io: the first run of $first failed:" >&2
        cat "$work/first.log" >&2 || true
        exit 1
    }
done
# count AGE: the traced load and unload, on sessions of that age (aged or fresh).
count() {
    if [ "$1" = aged ]; then
        # Saved a while ago, as a scheduled run meets them.
        touch -d '1 minute ago' "$work/load.ldr" "$work/unload.uld" "$work/excel.ldr" "$work/one.csv" "$work/one.xlsx"
    else
        # Saved just now, within the second the run starts in. A sanitized build takes seconds
        # where a release build takes a fraction of one: the files are stamped a little ahead,
        # so that every read of the run falls within the timestamp tick of the save.
        save_sessions
        ahead=$(($(date +%s) + 30))
        touch -d "@$ahead" "$work/load.ldr" "$work/unload.uld" "$work/excel.ldr" "$work/one.csv" "$work/one.xlsx"
    fi
    run "load-$1" "$work/load.ldr"
    check "load ($1 session)" "session file opened" "$(opens "$work/load-$1.trace" "$work/load.ldr")" "$MAX_SESSION_OPENS"
    check "load ($1 session)" "source file opened" "$(opens "$work/load-$1.trace" "$work/one.csv")" "$MAX_SOURCE_OPENS"
    check "load ($1 session)" "settings store written" "$(replaced "$work/load-$1.trace" "$registry")" 1

    run "excel-$1" "$work/excel.ldr"
    check "workbook load ($1 session)" "session file opened" "$(opens "$work/excel-$1.trace" "$work/excel.ldr")" "$MAX_SESSION_OPENS"
    check "workbook load ($1 session)" "workbook opened" "$(opens "$work/excel-$1.trace" "$work/one.xlsx")" "$MAX_WORKBOOK_OPENS"

    run "unload-$1" "$work/unload.uld"
    check "unload ($1 session)" "session file opened" "$(opens "$work/unload-$1.trace" "$work/unload.uld")" "$MAX_SESSION_OPENS"
    check "unload ($1 session)" "settings store written" "$(replaced "$work/unload-$1.trace" "$registry")" 1
    counts=$(statements "$work/unload-$1.dac" counts)
    if [ -z "$counts" ]; then
        echo "count-io: unload ($1 session): the program reported no statement counts" >&2
        status=1
    else
        echo "count-io: unload ($1 session): $(statements "$work/unload-$1.dac" prepared) statements prepared"
        check "unload ($1 session)" "rows counted" "$counts" 1
    fi
}
registry="$XDG_CONFIG_HOME/Brennick/registry.ini"
count aged
count fresh
exit "$status"
