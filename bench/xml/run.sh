#!/bin/sh
# Our XML parser against pugixml's load_buffer on the same generated 120 MB file, in the
# same run. The goal: ours at no less than half of pugixml's speed (compare the medians).
# pugixml is installed here because only this benchmark uses it.
set -eu
cd "$(dirname "$0")/../.."
. bench/group.sh
bench_build qm_xml_bench libpugixml-dev
exec "$BENCH_BUILD"/bench/xml/qm_xml_bench --benchmark_repetitions=7 \
    --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true "$@"
