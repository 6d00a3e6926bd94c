#pragma once
#include <memory>
#include <string>

#include "foundation/UBlockTextReader.h"

namespace qm {

// Tells the layouts of a JSON file apart by its first lines.
class TJsonFormatDetector {
public:
    // Up to five object lines ("{" ... "}" or "},") with nothing else but
    // comment and blank lines; a single object line alone is a document. A file
    // without any object line counts as one object per line.
    bool IsOneObjectPerLine(const std::string& fileName);
    // Starts with a "{" line, and a "}" or "}," line is followed by another
    // "{" line (comment and blank lines between) within 100 lines.
    bool IsMultipleLineObjects(const std::string& fileName);

private:
    // Opens the file in the reader, made anew when a long line let the last one go.
    TBlockTextReader& OpenFile(const std::string& fileName);

    // Small blocks, and no copy of the file when it is closed: only the first
    // lines are read.
    std::unique_ptr<TBlockTextReader> reader_;
};

// Opens the file from its start: the encoding of its byte-order mark, else
// UTF-8 (or UTF-16 when zero bytes show it), as JSON files carry no mark.
void OpenJsonTextFile(TBlockTextReader& reader, const std::string& fileName);

}  // namespace qm
