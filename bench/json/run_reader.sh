#!/bin/sh
# Builds and runs the JSON row reader benchmark over generated JSON Lines files
# of 1M and 2M records (about 190 and 380 MB, written to the temporary folder).
set -eu
cd "$(dirname "$0")/../.."
. bench/group.sh
bench_build qm_json_reader_bench
exec "$BENCH_BUILD/bench/json/qm_json_reader_bench" "$@"
