// Parses a generated 100 MB JSON array of 600,000 objects with our parser and
// with RapidJSON's DOM parser, from memory and from the file.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <rapidjson/document.h>
#include <string>

#include "documents/json/jsnJSON.h"
#include "documents/json/jsnXPlatform.h"

using namespace qm;

namespace {

constexpr int kObjects = 600000;

// Records of about 170 bytes; every tenth holds an escape and a character beyond ASCII.
std::string Generate() {
    std::string text = "[\n";
    // 105 << 20 is 110,100,480 bytes, above the roughly 100 MB generated, so appending does not
    // reallocate and copy the text.
    text.reserve(105 << 20);
    for (int i = 0; i < kObjects; ++i) {
        const std::string n = std::to_string(i);
        // Object 10, for example, has age 28, score 10.10, active true (10 % 3 is 1), tags t3 and
        // group10, and zip 10010. Its note is a string, as 10 % 10 is 0; the doubled backslashes
        // leave \" and \n in the file as JSON escapes for the parsers to decode.
        text += "{\"id\":" + n + ",\"name\":\"Person " + n + "\",\"email\":\"person" + n +
                "@example.com\",\"age\":" + std::to_string(18 + i % 70) +
                ",\"score\":" + std::to_string(i % 1000) + "." + std::to_string(i % 97) +
                ",\"active\":" + (i % 3 ? "true" : "false") + ",\"tags\":[\"t" + std::to_string(i % 7) +
                "\",\"group" + std::to_string(i % 13) + "\"],\"address\":{\"city\":\"Town " +
                std::to_string(i % 500) + "\",\"zip\":\"" + std::to_string(10000 + i % 90000) +
                "\"},\"note\":" +
                (i % 10 ? std::string("null") : std::string("\"Caf\xC3\xA9 \\\"line\\\"\\n2\"")) + "}";
        // JSON allows no comma after the last element, so object 599,999 ends with a newline only.
        text += i + 1 < kObjects ? ",\n" : "\n";
    }
    text += "]\n";
    return text;
}

const std::string& FileName() {
    static const std::string name = [] {
        const auto path = std::filesystem::temp_directory_path() / "qm_bench_600k_objects.json";
        const std::string text = Generate();
        std::error_code ec;
        // With an error code, file_size returns the largest uintmax_t for a missing file instead
        // of throwing, so the sizes differ and the file is written. Only sizes are compared: a
        // change to Generate that keeps the length leaves the old file in use.
        if (std::filesystem::file_size(path, ec) != text.size())
            std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }();
    return name;
}

const std::string& Text() {
    static const std::string text = jsnXPlatform::LoadTextFromFile(FileName());
    return text;
}

void ParseText(benchmark::State& state) {
    const auto duplicates = static_cast<TjsnDuplicates>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        // Copied with the clock stopped, because the shared text must survive for later iterations
        // and for the byte count.
        std::string text = Text();  // the parse takes the text over, as loading a file does
        state.ResumeTiming();
        TjsnJSONDocument document = TjsnJSONValue::ParseText(std::move(text), duplicates);
        // Catches a parse that yields the wrong number of elements. The document is then destroyed
        // inside the timed part, so freeing the tree counts, as it does for RapidJSON.
        if (TjsnJSONValue::ChildCount(document.Root()) != kObjects)
            state.SkipWithError("wrong element count");
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(Text().size()));
}

void RapidJsonParse(benchmark::State& state) {
    for (auto _ : state) {
        rapidjson::Document document;
        // This overload takes a pointer and length and leaves its input unchanged, so the shared
        // text needs no copy here.
        document.Parse(Text().data(), Text().size());
        // The error check must come first: Size() asserts that the root is an array.
        if (document.HasParseError() || document.Size() != kObjects) state.SkipWithError("parse failed");
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(Text().size()));
}

void ParseTextFile(benchmark::State& state) {
    for (auto _ : state) {
        TjsnJSONDocument document = TjsnJSONValue::ParseTextFile(FileName());
        if (TjsnJSONValue::ChildCount(document.Root()) != kObjects)
            state.SkipWithError("wrong element count");
    }
    // The size of the loaded text serves as the byte count in all four benchmarks, which keeps
    // their rates comparable.
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(Text().size()));
}

void RapidJsonParseFile(benchmark::State& state) {
    for (auto _ : state) {
        // Loading is inside the timed part, as ParseTextFile also reads its file there.
        const std::string bytes = jsnXPlatform::LoadDataFromFile(FileName());
        rapidjson::Document document;
        document.Parse(bytes.data(), bytes.size());
        if (document.HasParseError() || document.Size() != kObjects) state.SkipWithError("parse failed");
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(Text().size()));
}

}  // namespace

// RapidJSON runs first: the large blocks our trees free change how glibc keeps
// memory afterwards, which would make its figures depend on the order.
BENCHMARK(RapidJsonParse)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(RapidJsonParseFile)->Unit(benchmark::kMillisecond)->MinTime(3);
// Runs ParseText twice, with 0 and 1, which it casts to TjsnDuplicates; the arguments must stay in
// step with that enum's values.
BENCHMARK(ParseText)->ArgName("keepLast")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(ParseTextFile)->Unit(benchmark::kMillisecond)->MinTime(3);

BENCHMARK_MAIN();
