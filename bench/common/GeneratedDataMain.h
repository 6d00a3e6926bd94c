#pragma once
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

namespace qm::bench {

// The main of a benchmark over generated files: "generate DIR" writes them once, "DIR [flags]"
// measures them; the folder is handed to the benchmarks through `folder`.
inline int GeneratedDataMain(int argc, char** argv, std::string& folder,
                             const std::function<void(const std::string&)>& generate) {
    if (argc >= 3 && std::string(argv[1]) == "generate") {
        std::filesystem::create_directories(argv[2]);
        generate(argv[2]);
        return 0;
    }
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s generate DIR | %s DIR [benchmark flags]\n", argv[0], argv[0]);
        return 2;
    }
    folder = argv[1];
    argv[1] = argv[0];
    --argc;
    ++argv;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}

}  // namespace qm::bench
