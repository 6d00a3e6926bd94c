# Sourced by the command-line benchmarks, from the project's root: installs what is
# missing and builds the program as ./run.sh does (Release, without tests or the
# benchmark groups and the comparison libraries some of them need). Sets QUILLMOOR,
# unless it is set already; either way the program runs in a scratch home.
if [ -z "${QUILLMOOR:-}" ]; then
./scripts/install-deps.sh
BUILD=build/release
export CCACHE_BASEDIR="$PWD"
export CCACHE_NOHASHDIR=1
if [ ! -f "$BUILD/build.ninja" ]; then
    cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQM_BUILD_TESTS=OFF \
        -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache >/dev/null
fi
cmake --build "$BUILD" -j "$(nproc)" --target quillmoor
QUILLMOOR="$PWD/$BUILD/app/quillmoor"
fi
. bench/scratch_home.sh
