#!/bin/sh
# Builds and runs the JSON parser benchmark against RapidJSON's DOM parse of the
# same generated 100 MB file. RapidJSON is installed here only, for the comparison.
set -eu
cd "$(dirname "$0")/../.."
./scripts/install-deps.sh
if ! dpkg -s rapidjson-dev >/dev/null 2>&1; then
    SUDO=""
    [ "$(id -u)" != "0" ] && SUDO="sudo"
    $SUDO apt-get install -y -q --no-install-recommends rapidjson-dev
fi
BUILD=build/bench
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQM_BUILD_BENCH=ON -DQM_BUILD_TESTS=OFF >/dev/null
cmake --build "$BUILD" -j8 --target qm_json_bench
# Extra arguments go to the benchmark, e.g. --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
exec "$BUILD/bench/json/qm_json_bench" "$@"
