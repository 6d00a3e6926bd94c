#!/bin/sh
# Our XML parser against pugixml's load_buffer on the same generated 120 MB file, in the
# same run. The goal: ours at no less than half of pugixml's speed (compare the medians).
# pugixml is installed here because only this benchmark uses it.
set -eu
cd "$(dirname "$0")/../.."
./scripts/install-deps.sh
if ! dpkg -s libpugixml-dev >/dev/null 2>&1; then
    SUDO=""
    [ "$(id -u)" != "0" ] && SUDO="sudo"
    $SUDO apt-get update -q
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends libpugixml-dev
fi
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQM_BUILD_BENCH=ON -DQM_BUILD_TESTS=OFF >/dev/null
cmake --build build/bench -j8 --target qm_xml_bench
# Repetitions interleaved, so that the load of the machine hits both alike.
exec build/bench/bench/xml/qm_xml_bench --benchmark_repetitions=7 \
    --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true "$@"
