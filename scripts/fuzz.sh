#!/bin/sh
# Builds one fuzz target's libFuzzer binary and fuzzes it.
#
#   scripts/fuzz.sh TARGET [SECONDS] [LIBFUZZER OPTIONS...]
#
# TARGET is a folder of fuzz/ (json, xml, excel_xlsx, ...); SECONDS how long to fuzz (default
# 60). The build (build/fuzz) is a clang build with every library instrumented, AddressSanitizer
# and UndefinedBehaviorSanitizer; clang is installed when missing. The inputs that the run finds
# go to build/fuzz/corpus/TARGET, the target's own corpus is read only: copy a new input worth
# keeping into fuzz/TARGET/corpus, where ./test.sh replays it. A crash leaves its input in
# build/fuzz/findings/TARGET; build/fuzz/fuzz/TARGET/TARGET_parse_fuzzer FILE runs it again.
set -eu
cd "$(dirname "$0")/.."
if [ $# -lt 1 ] || [ ! -f "fuzz/$1/CMakeLists.txt" ]; then
    echo "usage: scripts/fuzz.sh TARGET [SECONDS] [LIBFUZZER OPTIONS...]; TARGET one of:" >&2
    ls fuzz/*/CMakeLists.txt | cut -d/ -f2 | tr '\n' ' ' >&2
    echo >&2
    exit 2
fi
TARGET=$1
RUN_SECONDS=${2:-60}
[ $# -ge 2 ] && shift 2 || shift 1
./scripts/install-deps.sh clang libclang-rt-14-dev

BUILD=build/fuzz
export CCACHE_BASEDIR="$PWD"
export CCACHE_NOHASHDIR=1
if [ ! -f "$BUILD/build.ninja" ]; then
    cmake -S . -B "$BUILD" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DQM_BUILD_FUZZERS=ON -DQM_BUILD_TESTS=OFF -DQM_BUILD_UI=OFF \
        -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache >/dev/null
fi
cmake --build "$BUILD" -j "${QM_JOBS:-$(nproc)}" --target "qm_${TARGET}_fuzzer"

CORPUS="fuzz/$TARGET/corpus"
# The writer's target fuzzes the parser's corpus.
[ -d "$CORPUS" ] || CORPUS=$(sed -n 's/.*CORPUS \([^ )]*\).*/\1/p' "fuzz/$TARGET/CMakeLists.txt")
mkdir -p "$BUILD/corpus/$TARGET" "$BUILD/findings/$TARGET"
exec "$BUILD/fuzz/$TARGET/${TARGET}_parse_fuzzer" -max_total_time="$RUN_SECONDS" \
    -artifact_prefix="$BUILD/findings/$TARGET/" "$@" "$BUILD/corpus/$TARGET" "$CORPUS"
