#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "excel/base/XLSUtils.h"
#include "excel/xlsx/package/xgdPSimpleDOM.h"
#include "excel/xlsx/package/xgdParseContentType.h"
#include "excel/xlsx/package/xgdParseDocPropsApp.h"
#include "excel/xlsx/package/xgdParseOPC.h"
#include "foundation/Exception.h"

// Code of the harness alone whose branches the fuzzer should not chase.
#if defined(__clang__)
#define QM_FUZZ_NO_COVERAGE __attribute__((no_sanitize("coverage")))
#else
#define QM_FUZZ_NO_COVERAGE
#endif

namespace qm::fuzz {

// Touches everything a handler may ask of the reader during an event.
class TTouchingReader : public TXgdReadXML {
public:
    std::size_t touched = 0;
    void OnBeginTag() override {
        Touch();
        for (int32_t i = 0; i < Attributes.GetCount(); ++i) {
            touched += Attributes.GetName(i).size() + Attributes.GetValue(i).size();
            touched += static_cast<std::size_t>(Attributes.GetNameHashSum(i) ^ Attributes.GetNameHashRS(i)) & 1;
            touched += Attributes.GetNameValueText(i).size();
        }
        const std::string_view text = GetText();
        if (GetText() != text) throw std::logic_error("text changed when asked twice");
        touched += text.size();
    }
    void OnEndTag() override { Touch(); }
    void OnComment() override { touched += GetComment().size(); }
    void OnProcessingInstruction() override {
        Touch();
        touched += GetRawAttributeValue("encoding").size();
        TXgdReadXML::OnProcessingInstruction();
    }

private:
    void Touch() {
        const std::string_view name = GetQualifiedTag();
        if (HasPrefix() && GetPrefix().size() + 1 + GetLocalTag().size() != name.size())
            throw std::logic_error("prefix and local name do not make up the tag");
        // The hashes are ints of any value: summed unsigned, they cannot overflow.
        const auto sum = static_cast<std::size_t>(GetTagHashSum()) + static_cast<std::size_t>(GetTagHashRS());
        touched += name.size() + sum % 2;
        touched += TagStartsWithC() + TagStartsWithV() + TagEquals("c");
    }
};

inline std::string Save(TXgdSimpleDOM& dom) {
    TMemoryStream out;
    dom.SaveToStream(out);
    return std::string(reinterpret_cast<const char*>(out.Memory()), static_cast<std::size_t>(out.GetSize()));
}

template <typename TDoc>
std::string SaveDoc(TDoc& doc) {
    TMemoryStream out;
    doc.SaveToStream(out);
    return std::string(reinterpret_cast<const char*>(out.Memory()), static_cast<std::size_t>(out.GetSize()));
}

template <typename TDoc>
void Load(TDoc& doc, std::string_view bytes) {
    TPointerMemoryStream in;
    in.AssignMemory(bytes.data(), static_cast<int64_t>(bytes.size()));
    doc.LoadFromStream(in);
}

// The writer refuses what it cannot write readably: a name that is not an XML name, or more
// attribute text than one tag may carry.
inline bool IsWriterRefusal(const Exception& e) {
    const std::string_view text = e.what();
    return text.rfind("Invalid XML name", 0) == 0 || text == "Write XML buffer owerflow";
}

// A part written back from what was read must read again: the writer never emits what a
// reader rejects.
template <typename TDoc>
void RoundTrip(std::string_view bytes) {
    TDoc doc;
    try {
        Load(doc, bytes);
    } catch (const Exception&) {
        // Damaged input: what was read so far is still written below.
    }
    std::string saved;
    try {
        saved = SaveDoc(doc);
    } catch (const Exception& e) {
        if (!IsWriterRefusal(e)) throw;
        return;
    }
    TDoc again;
    Load(again, saved);
    // What was written reads again; writing it once more may meet the same refusals.
    try {
        if (SaveDoc(again).size() == 0) throw std::logic_error("nothing written back");
    } catch (const Exception& e) {
        if (!IsWriterRefusal(e)) throw;
    }
}

inline void ParseWithReader(const uint8_t* data, std::size_t size, bool relaxed) {
    TTouchingReader reader;
    TPointerMemoryStream in;
    in.AssignMemory(data, static_cast<int64_t>(size));
    try {
        relaxed ? reader.ParseRelaxed(in) : reader.Parse(in);
    } catch (const Exception&) {
    }
}

inline void ParseWithSimpleDOM(std::string_view bytes, bool relaxed) {
    TXgdSimpleDOM dom;
    try {
        if (relaxed) {
            TPointerMemoryStream in;
            in.AssignMemory(bytes.data(), static_cast<int64_t>(bytes.size()));
            dom.ParseRelaxed(in);
        } else {
            dom.LoadFromString(bytes);
        }
    } catch (const Exception&) {
    }
    std::string saved;
    try {
        saved = Save(dom);
    } catch (const Exception& e) {
        if (!IsWriterRefusal(e)) throw;
    }
    if (!saved.empty()) {
        TXgdSimpleDOM again;
        again.LoadFromString(saved);
        if (again.Root().GetCount() != (dom.Root().GetCount() > 0 ? 1 : 0))
            throw std::logic_error("saved tree reads back with another shape");
    }
    if (dom.Root().GetCount() > 0) {
        TXgdDOMNode* first = dom.Root().GetItems(0);
        std::unique_ptr<TXgdDOMNode> copy = first->Clone();
        (void)dom.Root().FindPath(first->Name + "/x", false);
        (void)copy->Attributes.GetIntValue("r", 0);
    }
}

// A long part written short: "<size>X\0Y\0Z" stands for X, then copies of Y until they fill
// 120 KiB when the size byte is odd (past the reader's 64 KiB buffer) or 42 KiB when it is even
// (past the 32 KiB of attributes the writer takes), then Z; each '#' of a copy of Y becomes that
// copy's number, so repeated attributes get names of their own. The part goes to `part`.
// Without both separators, or with a '<' in Y, the bytes after the size byte are the part as
// they stand: a long text or tag is what this is for, thousands of elements a short input
// makes as well. Two sizes only, and no coverage of its own: the fuzzer should not spend its
// time making up long parts of every length.
QM_FUZZ_NO_COVERAGE inline void ExpandPart(std::string_view bytes, std::string& part) {
    part.clear();
    if (bytes.empty()) return;
    const std::size_t target = (bytes[0] & 1) ? 120 * 1024 : 42 * 1024;
    bytes.remove_prefix(1);
    const std::size_t first = bytes.find('\0');
    const std::size_t second = first == std::string_view::npos ? first : bytes.find('\0', first + 1);
    const std::string_view repeated =
        second == std::string_view::npos ? std::string_view() : bytes.substr(first + 1, second - first - 1);
    if (repeated.empty() || repeated.find('<') != std::string_view::npos) {
        part = bytes;
        return;
    }
    part = bytes.substr(0, first);
    const std::size_t start = part.size();
    char number[24];
    for (std::size_t copy = 0; part.size() - start < target; ++copy) {
        std::size_t digits = 0;
        for (std::size_t n = copy; digits == 0 || n > 0; n /= 10) number[digits++] = static_cast<char>('0' + n % 10);
        for (const char c : repeated) {
            if (c != '#') {
                part += c;
                continue;
            }
            for (std::size_t d = digits; d > 0; --d) part += number[d - 1];
        }
    }
    part += bytes.substr(second + 1);
}

// The extended document properties, whose document has no load of its own: its reader reads.
struct TDocPropsApp : TXGDDocDocPropsApp {
    int64_t LoadFromStream(TStream& stream) { return Reader.Parse(stream); }
};

// One fuzz input through one of the part readers. The first byte chooses which by its low two
// bits (so seeds can start with a digit):
//   0  the bare reader with a handler that asks for everything an event offers
//   1  the simple DOM, written back and read again
//   2  the relationships part, written back and read again
//   3  the content types part, written back and read again
// and with bit 2 set ('4' to '7') the rest is a long part written short (see ExpandPart); else
// the rest is the part. Bit 3 ('8', '9') makes the reader and the DOM parse relaxed, and
// turns 2 (':') into the extended document properties part. One parse per input instead of four, and seeds of a few KiB (the
// largest seed bounds what the fuzzer makes up), keep the run fast enough to explore. The
// parser's own errors are expected; anything else escaping is a finding.
inline int ParseExcelXmlInput(const uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const uint8_t selector = data[0];
    std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::unique_ptr<char[]> exact;
    if (selector & 4) {
        // Made in a buffer kept from input to input (a growing string would be mapped and
        // faulted in afresh each time), then read from a copy of its exact size, so that a read
        // past its end is still caught.
        static std::string expanded;
        ExpandPart(bytes, expanded);
        exact = std::make_unique_for_overwrite<char[]>(expanded.size());
        std::memcpy(exact.get(), expanded.data(), expanded.size());
        bytes = std::string_view(exact.get(), expanded.size());
    }
    switch (selector & 3) {
    case 0: ParseWithReader(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), selector & 8); break;
    case 1: ParseWithSimpleDOM(bytes, selector & 8); break;
    case 2:
        if (selector & 8)
            RoundTrip<TDocPropsApp>(bytes);
        else
            RoundTrip<TXGDDocOPC>(bytes);
        break;
    default: RoundTrip<TXGDDocContentType>(bytes); break;
    }
    return 0;
}

}  // namespace qm::fuzz
