#include "formats/UJsonObjectReader.h"

#include <exception>

#include "formats/UJsonFormatDetector.h"
#include "formats/UJsonUtil.h"
#include "foundation/UDateTime.h"
#include "foundation/ULog.h"

namespace qm {

namespace {

std::string_view TrimRightView(std::string_view text) {
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
    return text;
}

std::string_view TrimView(std::string_view text) {
    text = TrimRightView(text);
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
    return text;
}

TJsonFormatDetector& SharedDetector() {
    static TJsonFormatDetector detector;
    return detector;
}

}  // namespace

// ---------------------------------------------------------------------------

TjsnJSONDocument ParseJsonObjectText(std::string_view text) {
    return TjsnJSONValue::ParseText(std::string(TrimView(text)), TjsnDuplicates::KeepLast);
}

std::unique_ptr<TJsonObjectReader> TJsonObjectReader::CreateForFile(const std::string& fileName) {
    TJsonFormatDetector& detector = SharedDetector();
    if (detector.IsOneObjectPerLine(fileName)) return std::make_unique<TOneLineJsonObjectReader>(fileName);
    if (detector.IsMultipleLineObjects(fileName))
        return std::make_unique<TMultipleLineJsonObjectReader>(fileName);
    return std::make_unique<TWholeJsonObjectReader>(fileName);
}

void TJsonObjectReader::Rewind() {
    FObjectsRead = 0;
    FCurrentText.clear();
}

std::int64_t TJsonObjectReader::MemorySize() const {
    return static_cast<std::int64_t>(sizeof(*this) + FCurrentText.capacity() + FFirstValue.MemorySize());
}

void TJsonObjectReader::SkipTo(std::int64_t n) {
    Rewind();
    for (std::int64_t i = 0; i <= n; ++i) NextObject();
}

void TJsonObjectReader::ParseFirstValue() {
    FFirstValue = ParseJsonObjectText(FCurrentText);
}

// ---------------------------------------------------------------------------

TLineJsonObjectReader::TLineJsonObjectReader(const std::string& fileName) : TJsonObjectReader(fileName) {
    OpenJsonTextFile(FReader, fileName);
}

void TLineJsonObjectReader::Rewind() {
    TJsonObjectReader::Rewind();
    FReader.Reset();
}

std::int64_t TLineJsonObjectReader::MemorySize() const {
    return TJsonObjectReader::MemorySize() + 2 * BlockSize;
}

// ---------------------------------------------------------------------------

TOneLineJsonObjectReader::TOneLineJsonObjectReader(const std::string& fileName)
    : TLineJsonObjectReader(fileName) {
    Init();
    NextObject();
    ParseFirstValue();
}

bool TOneLineJsonObjectReader::ReadObjectLine(std::string_view& line, std::int64_t* skipped) {
    while (FReader.HasMore()) {
        FReader.ReadLine();
        line = TrimView(FReader.CurrentLine());
        if (line.empty()) continue;
        if (FObjectsRead == 0 && line.front() == '#') {
            if (skipped) ++*skipped;
            continue;
        }
        return true;
    }
    return false;
}

void TOneLineJsonObjectReader::Init() {
    // Counted as NextObject reads, so that no object is missed or invented.
    Rewind();
    std::int64_t skipped = 0;
    std::string_view line;
    while (ReadObjectLine(line, &skipped)) ++FObjectsRead;
    FObjectCount = FObjectsRead;
    FSkippedLines = skipped;
    Rewind();
}

void TOneLineJsonObjectReader::NextObject() {
    std::string_view line;
    if (ReadObjectLine(line, nullptr))
        FCurrentText.assign(line);
    else
        FCurrentText.clear();
    ++FObjectsRead;
}

// ---------------------------------------------------------------------------

TMultipleLineJsonObjectReader::TMultipleLineJsonObjectReader(const std::string& fileName)
    : TLineJsonObjectReader(fileName) {
    Init();
    NextObject();
    ParseFirstValue();
}

void TMultipleLineJsonObjectReader::Init() {
    Rewind();
    while (!AtEnd()) ReadObject(false);
    FObjectCount = FObjectsRead;
    Rewind();
}

void TMultipleLineJsonObjectReader::Rewind() {
    TLineJsonObjectReader::Rewind();
    FHasPending = false;
    FObjectLineCount = 0;
}

void TMultipleLineJsonObjectReader::NextObject() {
    ReadObject(true);
}

void TMultipleLineJsonObjectReader::AddLine(std::string_view line, bool keepText) {
    if (keepText) {
        FCurrentText.append(line);
        FCurrentText.append("\r\n");
    }
    ++FObjectLineCount;
}

void TMultipleLineJsonObjectReader::ReadObject(bool keepText) {
    FObjectLineCount = 0;
    FCurrentText.clear();
    // Comment and blank lines before the first object are no part of it.
    bool leading = !FHasPending;
    if (FHasPending) {
        AddLine("{", keepText);
        FHasPending = false;
    }
    for (;;) {
        if (!FReader.HasMore()) break;
        FReader.ReadLine();
        const std::string_view line = TrimRightView(FReader.CurrentLine());
        if (leading && (line.empty() || UJsonUtil::IsCommentLine(line))) continue;
        leading = false;
        AddLine(line, keepText);
        if (!UJsonUtil::IsClosingLine(line)) continue;
        // After a closing line: a "{" line starts the next object. Any other
        // line stays in this one, as it may hold its members.
        bool closed = false;
        while (FReader.HasMore()) {
            FReader.ReadLine();
            const std::string_view next = TrimRightView(FReader.CurrentLine());
            if (next.empty() || UJsonUtil::IsCommentLine(next)) continue;
            if (next == "{") {
                FHasPending = true;
                closed = true;
                break;
            }
            AddLine(next, keepText);
            if (!UJsonUtil::IsClosingLine(next)) break;
        }
        if (closed) break;
    }
    ++FObjectsRead;
}

// ---------------------------------------------------------------------------

TWholeJsonObjectReader::TWholeJsonObjectReader(const std::string& fileName) : TJsonObjectReader(fileName) {
    try {
        FFirstValue = TjsnJSONValue::ParseTextFile(fileName);
    } catch (const std::exception& first) {
        TLog::Global().Debug(std::string("ParseFile Exception: ") + first.what());
        const std::exception_ptr firstError = std::current_exception();
        try {
            FFirstValue =
                TjsnJSONValue::ParseText(UJsonUtil::LoadCleanJsonText(fileName), TjsnDuplicates::KeepLast);
            TLog::Global().Debug(FormatDateTime("nn:ss.zzz", Now()) + " ParseString");
        } catch (const std::exception& second) {
            if (std::string_view(second.what()).starts_with("Access violation"))
                std::rethrow_exception(firstError);
            throw;
        }
    }
    Init();
    NextObject();
}

void TWholeJsonObjectReader::Init() {
    FObjectCount = 1;
    Rewind();
}

}  // namespace qm
