#pragma once
#include <cstdint>
#include <string>

#include "formats/ULineTextParser.h"
#include "formats/UReadParser.h"
#include "foundation/UStringList.h"

namespace qm {

// What the text source page hands to the format detection.
struct TTxtParseParams {
    std::string FileName;
    std::string EncodingName;
    int StartRow = 0;  // 1-based
    bool MultiLine = false;
    bool Header = false;
    char32_t Delimiter = 0;
    char32_t QuoteChar = 0;  // 0: none
    int ColumnCount = 0;
};

// Detects a delimited text file's quote character, delimiter, header and
// column count from the line at the start row and the line after it. A
// setting the user changes stays as chosen until the file, the encoding or
// the start row changes; the others are detected again on every pass.
class TTxtReadParser : public TReadParser {
    QM_CLASS(TTxtReadParser)
public:
    // The lines looked at lie in the first MiB, as on the page that shows them.
    static constexpr std::uint64_t MaxDetectBytes = 1 << 20;

    // One pass: note what changed, take the settings, detect.
    void Detect(const TTxtParseParams& params);
    // Acts on the first setting that differs from the last pass.
    void Redetect(const TTxtParseParams& params);
    // Takes every setting but the file name.
    void ApplyParams(const TTxtParseParams& params);
    void RunDetection();

    // A new file, encoding or start row detects everything again.
    void SetFileName(const std::string& fileName);
    void SetEncodingName(const std::string& name);
    void SetStartRow(int row);
    void SetMultiLine(bool multiLine);
    // The user's choice: kept as input and as detected value.
    void SetHeader(bool header);
    void SetColumnCount(int count);
    void SetDelimiter(char32_t delimiter);
    void SetQuoteChar(char32_t quote);

    void DetectQuote();
    void DetectDelimiter();
    void DetectHeader();
    void DetectColumnCount();

    TTxtParseParams Input;
    bool DetectedHeader = false;
    char32_t DetectedDelimiter = 0;
    char32_t DetectedQuoteChar = 0;
    int DetectedColumnCount = 0;
    std::string StartLine;
    std::string SecondLine;
    // On: the next pass may detect the setting again.
    bool AutoHeader = false;
    bool AutoDelimiter = false;
    bool AutoQuote = false;
    bool AutoColumnCount = false;
    // The fields of the last split, or the column names of the last pass.
    TStringList FieldList;

private:
    void AllAuto();
    // Splits the start line into FieldList.
    void SplitStartLine(char32_t delimiter, char32_t quote);
    void SplitLine(const std::string& line, char32_t delimiter, char32_t quote);
    // The column names a reader with the input settings gives.
    void ReadColumnNames();

    TLineTextParser parser_;
};

}  // namespace qm
