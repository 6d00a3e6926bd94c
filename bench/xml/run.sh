#!/bin/sh
# Installs pugixml (only this benchmark uses it), builds the XML parser benchmark in Release
# and runs it: our parser must reach at least half of pugixml's load_buffer speed.
set -eu
cd "$(dirname "$0")/../.."
./scripts/install-deps.sh
if ! dpkg -s libpugixml-dev >/dev/null 2>&1; then
    SUDO=""
    [ "$(id -u)" != "0" ] && SUDO="sudo"
    $SUDO apt-get update -q
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends libpugixml-dev
fi
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQM_BUILD_BENCH=ON -DQM_BUILD_TESTS=OFF \
    -DQM_BUILD_UI=OFF >/dev/null
cmake --build build/bench -j8 --target qm_xml_bench
exec build/bench/bench/xml/qm_xml_bench "$@"
