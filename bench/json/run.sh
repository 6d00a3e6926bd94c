#!/bin/sh
# Builds and runs the JSON parser benchmark against RapidJSON's DOM parse of the
# same generated 100 MB file. RapidJSON is installed here only, for the comparison.
set -eu
cd "$(dirname "$0")/../.."
. bench/group.sh
bench_build qm_json_bench rapidjson-dev
exec "$BENCH_BUILD/bench/json/qm_json_bench" "$@"
