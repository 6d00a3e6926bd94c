// Parses a generated file of 600k <row> elements (about 120 MB) with our parser and with
// pugixml's load_buffer, in the same run. Our parser must reach at least half of pugixml's speed.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <pugixml.hpp>
#include <random>
#include <string>

#include "documents/xml/UXmlDocument.h"

namespace {

using namespace qm;

// QM_XML_BENCH_ROWS makes the file smaller, for runs under callgrind.
int Rows() {
    // The initialiser runs once, so the variable is read a single time and later calls return the
    // same count. An unset variable, "abc", "0" or "-5" all end at 600000, because atoi gives 0
    // for text without a number and only counts above 0 are taken.
    static const int rows = [] {
        const char* env = std::getenv("QM_XML_BENCH_ROWS");
        const int n = env ? std::atoi(env) : 0;
        return n > 0 ? n : 600000;
    }();
    return rows;
}

// Built on the first call and kept for the whole run, so both benchmarks parse the same bytes. The
// fixed seed keeps the generator's sequence the same from run to run.
const std::string& Input() {
    static const std::string text = [] {
        std::mt19937 rng(42);
        static const char* const names[] = {"Alice", "Bob",   "Carol", "Dave",
                                            "Eve",   "Frank", "Grace", "Heidi"};
        static const char* const cities[] = {"Berlin", "Paris", "Rome", "Madrid", "Oslo", "Vienna", "Prague"};
        std::string s;
        // Reserved up front so that appending the default number of rows doesn't keep copying a
        // text of over 100 MB.
        s.reserve(130u << 20);
        s += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rows>\n";
        char buf[512];
        for (int i = 0; i < Rows(); ++i) {
            // Row 3 gets type t3 and status closed, since 3 % 3 is 0; rows 4 and 5 are active. The
            // &amp; makes the parsers resolve an entity in every note.
            const int n = std::snprintf(
                buf, sizeof buf,
                "  <row id=\"%d\" type=\"t%d\" status=\"%s\">\n"
                "    <name>%s %sson</name>\n"
                "    <city>%s</city>\n"
                "    <amount>%u.%02u</amount>\n"
                "    <date>20%02u-%02u-%02u</date>\n"
                "    <note>Order %d &amp; item %u</note>\n"
                "  </row>\n",
                i, i % 7, i % 3 ? "active" : "closed", names[rng() % 8], names[rng() % 8], cities[rng() % 7],
                static_cast<unsigned>(rng() % 100000), static_cast<unsigned>(rng() % 100),
                static_cast<unsigned>(10 + rng() % 15), static_cast<unsigned>(1 + rng() % 12),
                static_cast<unsigned>(1 + rng() % 28), i, static_cast<unsigned>(rng() % 100000));
            // The length returned by snprintf is used as it is, so a longer row format must still
            // fit buf.
            s.append(buf, static_cast<std::size_t>(n));
        }
        s += "</rows>\n";
        return s;
    }();
    return text;
}

// Reads straight from the generated text, as load_buffer does.
class TViewStream : public TxnStream {
public:
    // Keeps a reference, not a copy, so the string must outlive the stream; Input() returns a
    // static, which does.
    explicit TViewStream(const std::string& s) : s_(s) {}
    // Short reads happen only at the end: with 10 bytes of text and the position at 6, a request
    // for 8 returns 4 and the next one 0.
    int64_t Read(void* buffer, int64_t count) override {
        const auto n = std::min<int64_t>(count, static_cast<int64_t>(s_.size()) - pos_);
        if (n <= 0) return 0;
        std::memcpy(buffer, s_.data() + pos_, static_cast<std::size_t>(n));
        pos_ += n;
        return n;
    }
    int64_t Write(const void*, int64_t) override { return 0; }
    // The position isn't clamped. Past the end, Read sees a remainder of zero or less and returns
    // 0.
    int64_t Seek(int64_t offset, TSeekOrigin origin) override {
        pos_ = origin == TSeekOrigin::Beginning ? offset
               : origin == TSeekOrigin::Current ? pos_ + offset
                                                : Size() + offset;
        return pos_;
    }
    int64_t Size() override { return static_cast<int64_t>(s_.size()); }

private:
    const std::string& s_;
    int64_t pos_ = 0;
};

// The text is fetched before the loop, so generating it isn't timed. The document is created and
// destroyed inside the loop, so teardown counts as well. The row count check keeps a parse that
// lost rows from passing as a fast one.
void BM_QuillmoorLoadFromStream(benchmark::State& state) {
    const std::string& text = Input();
    for (auto _ : state) {
        TXmlDocument doc;
        TViewStream stream(text);
        doc.LoadFromStream(stream);
        if (doc.FirstRootElement()->SubContainerCount() != Rows()) state.SkipWithError("wrong row count");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

// Timed over the same span as the other benchmark, parse plus teardown. The buffer is const, so
// pugixml works on its own copy and the shared text stays intact for the next benchmark.
void BM_PugixmlLoadBuffer(benchmark::State& state) {
    const std::string& text = Input();
    for (auto _ : state) {
        pugi::xml_document doc;
        const pugi::xml_parse_result result = doc.load_buffer(text.data(), text.size());
        if (!result) state.SkipWithError("pugixml failed");
        benchmark::DoNotOptimize(doc.first_child());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

// One iteration each, since a single pass already handles the whole text.
BENCHMARK(BM_PugixmlLoadBuffer)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_QuillmoorLoadFromStream)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
