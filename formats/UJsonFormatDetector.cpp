#include "formats/UJsonFormatDetector.h"

#include "formats/UJsonUtil.h"
#include "foundation/UFileUtil.h"
#include "foundation/UStringUtil.h"

namespace qm {

namespace {

// Closes the file however the test ends.
struct TCloseOnExit {
    TBlockTextReader& Reader;
    ~TCloseOnExit() { Reader.CloseFile(); }
};

}  // namespace

void OpenJsonTextFile(TBlockTextReader& reader, const std::string& fileName) {
    reader.Open(fileName);
    reader.SetEncoding(UFileUtil::DetectEncoding(fileName));
}

void TJsonFormatDetector::OpenFile(const std::string& fileName) {
    OpenJsonTextFile(reader_, fileName);
}

bool TJsonFormatDetector::IsOneObjectPerLine(const std::string& fileName) {
    OpenFile(fileName);
    TCloseOnExit closer{reader_};
    int count = 0;
    while (count < 5 && reader_.HasMore()) {
        reader_.ReadLine();
        const std::string line = UStringUtil::Trim(reader_.CurrentLine());
        // Blank lines are no records, so they neither count nor end the test.
        if (line.empty() || UJsonUtil::IsCommentLine(line)) continue;
        if (!line.starts_with("{") || !(line.ends_with("}") || line.ends_with("},"))) return false;
        ++count;
    }
    return count != 1;
}

bool TJsonFormatDetector::IsMultipleLineObjects(const std::string& fileName) {
    OpenFile(fileName);
    TCloseOnExit closer{reader_};
    int count = 0;
    bool afterClose = false;
    while (count < 100 && reader_.HasMore()) {
        reader_.ReadLine();
        const std::string line = UStringUtil::TrimRight(reader_.CurrentLine());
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
