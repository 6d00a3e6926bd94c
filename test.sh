#!/bin/sh
# Installs what is missing, checks the floor plan of the includes, builds with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test. The exit code is CTest's, or 1 when the floor
# plan is broken or a test touched the user's own ~/.config or ~/Documents.
set -eu
cd "$(dirname "$0")"
./scripts/install-deps.sh

BUILD=build/test
JOBS=${QM_JOBS:-$(nproc)}
# Debian's own python3, which install-deps.sh gives the readers the tests use.
PYTHON=/usr/bin/python3
export CCACHE_BASEDIR="$PWD"
export CCACHE_NOHASHDIR=1
# What the precompiled headers need of ccache to cache the files that use them.
export CCACHE_SLOPPINESS=pch_defines,time_macros

# Every file and its checksum under the user's own settings and documents: tests run in homes of
# their own and must leave these as they found them.
user_files() {
    for dir in "$HOME/.config" "$HOME/Documents"; do
        [ -d "$dir" ] || continue
        find "$dir" -type d -printf '%p/\n'
        find "$dir" ! -type d -print0 | xargs -0r sha256sum
    done | sort
}
before=$(mktemp)
after=$(mktemp)
trap 'rm -f "$before" "$after"' EXIT
user_files >"$before"

cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQM_SANITIZE=ON -DQM_SHARED_LIBS=ON \
    -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache >/dev/null
"$PYTHON" scripts/check-floors.py --targets "$BUILD/floor-targets.txt"
cmake --build "$BUILD" -j "$JOBS"

# intercept_tls_get_addr=0: GCC 12's runtime takes a dynamic TLS block that malloc happens to place
# 16 bytes into a page for a pre-2.25 glibc header, and LeakSanitizer's tracer then crashes at
# exit after every test has passed. Leak checking itself stays on.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=0:intercept_tls_get_addr=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
status=0
(cd "$BUILD" && ctest --output-on-failure -j "$JOBS" --timeout 600) || status=$?

# What a one-row load and unload of the real program open, write and count: the session file read
# once, the source file opened for a sample and the run, the settings store written at most once,
# the rows of an unloaded table counted at most once.
./scripts/count-io.sh "$BUILD/app/quillmoor" || status=1

user_files >"$after"
if ! cmp -s "$before" "$after"; then
    echo "The tests changed the user's own ~/.config or ~/Documents:" >&2
    diff "$before" "$after" >&2 || true
    [ "$status" -ne 0 ] || status=1
fi
exit "$status"
