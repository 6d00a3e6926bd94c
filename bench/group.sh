# Sourced by each benchmark group's run script, from the project's root.
# bench_build TARGET [PACKAGE...]: installs what is missing (the group's own
# comparison packages too) and builds TARGET in the Release benchmark build.
BENCH_BUILD=build/bench
bench_build() {
    target=$1
    shift
    ./scripts/install-deps.sh "$@"
    export CCACHE_BASEDIR="$PWD"
    export CCACHE_NOHASHDIR=1
    cmake -S . -B "$BENCH_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQM_BUILD_BENCH=ON -DQM_BUILD_TESTS=OFF \
        -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache >/dev/null
    cmake --build "$BENCH_BUILD" -j "$(nproc)" --target "$target"
}
