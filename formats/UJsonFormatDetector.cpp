#include "formats/UJsonFormatDetector.h"

#include <algorithm>
#include <string_view>

#include "formats/UJsonUtil.h"
#include "foundation/UFileUtil.h"

namespace qm {

namespace {

// Closes the file however the test ends. The reader stays for the next file, unless a long
// line (one document on one line) made its buffer big: the file's text is not kept for the run.
struct TCloseOnExit {
    std::unique_ptr<TBlockTextReader>& Reader;
    std::size_t Longest = 0;
    void Saw(std::string_view line) { Longest = std::max(Longest, line.size()); }
    ~TCloseOnExit() {
        Reader->CloseFile();
        if (Longest > (1 << 20)) Reader.reset();
    }
};

}  // namespace

void OpenJsonTextFile(TBlockTextReader& reader, const std::string& fileName) {
    reader.Open(fileName);
    reader.SetEncoding(UFileUtil::DetectEncoding(fileName));
}

TBlockTextReader& TJsonFormatDetector::OpenFile(const std::string& fileName) {
    if (!reader_) reader_ = std::make_unique<TBlockTextReader>(65536, 0);
    OpenJsonTextFile(*reader_, fileName);
    return *reader_;
}

bool TJsonFormatDetector::IsOneObjectPerLine(const std::string& fileName) {
    TBlockTextReader& reader = OpenFile(fileName);
    TCloseOnExit closer{reader_};
    int count = 0;
    while (count < 5 && reader.HasMore()) {
        reader.ReadLine();
        closer.Saw(reader.CurrentLine());
        const std::string_view line = UJsonUtil::TrimView(reader.CurrentLine());
        // Blank lines are no records, so they neither count nor end the test.
        if (line.empty() || UJsonUtil::IsCommentLine(line)) continue;
        if (!line.starts_with("{") || !(line.ends_with("}") || line.ends_with("},"))) return false;
        ++count;
    }
    return count != 1;
}

bool TJsonFormatDetector::IsMultipleLineObjects(const std::string& fileName) {
    TBlockTextReader& reader = OpenFile(fileName);
    TCloseOnExit closer{reader_};
    int count = 0;
    bool afterClose = false;
    while (count < 100 && reader.HasMore()) {
        reader.ReadLine();
        closer.Saw(reader.CurrentLine());
        const std::string_view line = UJsonUtil::TrimRightView(reader.CurrentLine());
        if (UJsonUtil::IsCommentLine(line)) continue;
        if (afterClose) {
            if (line.empty()) continue;
            if (line == "{") return true;
        }
        ++count;
        if (count == 1 && line != "{") return false;
        afterClose = UJsonUtil::IsClosingLine(line);
    }
    return false;
}

}  // namespace qm
