/*
 * Finds out how a delimited text file is laid out, one pass per call of Detect. Redetect compares
 * the new settings with the last pass and turns the Auto flags on or off, ApplyParams then copies
 * the settings into Input, and RunDetection runs the detectors whose flag is on. Their results go
 * to the Detected fields, while the closing read of the column names works with Input. FieldList
 * is shared scratch space: each split overwrites it and the column names replace it at the end.
 */
#include "formats/UTxtReadParser.h"

#include <algorithm>

#include "formats/UTxtReader.h"
#include "foundation/UFileUtil.h"
#include "foundation/UUtf8.h"

namespace qm {

namespace {

bool Holds(const std::string& text, char c) {
    return text.find(c) != std::string::npos;
}

// Drops one pair of enclosing quote characters.
std::string_view Unenclose(std::string_view text, char quote) {
    // The size test keeps a lone quote character from counting as both ends.
    if (text.size() >= 2 && text.front() == quote && text.back() == quote)
        return text.substr(1, text.size() - 2);
    return text;
}

// Single quotes come off before double ones, then case is ignored: 'cust_id' becomes CUST_ID and
// matches by its ending. ISODATE( is excluded because such a field is a date value and not a name.
bool LooksLikeColumnName(std::string_view field) {
    const std::string name = UUtf8::AsciiUpper(Unenclose(Unenclose(field, '\''), '"'));
    for (std::string_view end : {"ID", "NAME", "SUM", "COUNT"})
        if (name.ends_with(end)) return true;
    return name.find("DATE") != std::string::npos && name.find("ISODATE(") == std::string::npos;
}

}  // namespace

void TTxtReadParser::Detect(const TTxtParseParams& params) {
    Redetect(params);
    ApplyParams(params);
    RunDetection();
}

// File, encoding and start row come first because a change there reopens all detection, whatever
// else differs. From the header on, the comparison is with the detected values, so a caller that
// hands those back changes nothing: after ';' was detected, ';' is no change, but ',' is fixed as
// the user's choice.
void TTxtReadParser::Redetect(const TTxtParseParams& params) {
    if (params.FileName != Input.FileName)
        SetFileName(params.FileName);
    else if (params.EncodingName != Input.EncodingName)
        SetEncodingName(params.EncodingName);
    else if (params.StartRow != Input.StartRow)
        SetStartRow(params.StartRow);
    else if (params.MultiLine != Input.MultiLine)
        SetMultiLine(params.MultiLine);
    else if (params.Header != DetectedHeader)
        SetHeader(params.Header);
    else if (params.ColumnCount != DetectedColumnCount)
        SetColumnCount(params.ColumnCount);
    else if (params.Delimiter != DetectedDelimiter)
        SetDelimiter(params.Delimiter);
    else if (params.QuoteChar != DetectedQuoteChar)
        SetQuoteChar(params.QuoteChar);
}

void TTxtReadParser::ApplyParams(const TTxtParseParams& params) {
    Input.EncodingName = params.EncodingName;
    Input.StartRow = params.StartRow;
    Input.Header = params.Header;
    Input.MultiLine = params.MultiLine;
    Input.ColumnCount = params.ColumnCount;
    Input.Delimiter = params.Delimiter;
    Input.QuoteChar = params.QuoteChar;
}

void TTxtReadParser::AllAuto() {
    AutoHeader = AutoDelimiter = AutoQuote = AutoColumnCount = true;
}

void TTxtReadParser::SetFileName(const std::string& fileName) {
    Input.FileName = fileName;
    AllAuto();
}

void TTxtReadParser::SetEncodingName(const std::string& name) {
    Input.EncodingName = name;
    AllAuto();
}

void TTxtReadParser::SetStartRow(int row) {
    Input.StartRow = row;
    AllAuto();
}

void TTxtReadParser::SetMultiLine(bool multiLine) {
    Input.MultiLine = multiLine;
    AutoColumnCount = true;
}

void TTxtReadParser::SetHeader(bool header) {
    Input.Header = DetectedHeader = header;
    AutoHeader = false;
    AutoColumnCount = true;
}

void TTxtReadParser::SetColumnCount(int count) {
    Input.ColumnCount = DetectedColumnCount = count;
    AutoColumnCount = false;
}

// Another delimiter cuts the line into another number of fields, so the column count is opened for
// detection again.
void TTxtReadParser::SetDelimiter(char32_t delimiter) {
    Input.Delimiter = DetectedDelimiter = delimiter;
    AutoDelimiter = false;
    AutoColumnCount = true;
}

void TTxtReadParser::SetQuoteChar(char32_t quote) {
    Input.QuoteChar = DetectedQuoteChar = quote;
    AutoQuote = false;
    AutoColumnCount = true;
}

void TTxtReadParser::RunDetection() {
    // Start row 3 gives skip 2: up to four lines are read, lines[2] is the start line and lines[3]
    // the second.
    const int skip = std::max(Input.StartRow - 1, 0);
    TStringList lines;
    UFileUtil::ReadFirstLines(Input.FileName, skip + 2, lines, Input.EncodingName, MaxDetectBytes);
    // If the text ends before the start row, the results of the last pass stay as they are.
    if (lines.Count() < static_cast<std::size_t>(skip) + 1) return;
    StartLine = lines[skip];
    SecondLine = lines.Count() > static_cast<std::size_t>(skip) + 1 ? lines[skip + 1] : std::string();

    if (AutoQuote) DetectQuote();
    if (AutoDelimiter) DetectDelimiter();
    // The header test splits with the detected delimiter and quote, so it has to follow both
    // detections. A multi-line file already marked as having a header is not tested.
    if (AutoHeader && !(Input.MultiLine && Input.Header)) {
        DetectHeader();
        // The data line after a header shows the quoting better.
        if (DetectedHeader && AutoQuote && DetectedQuoteChar == 0) {
            // Makes DetectQuote sample the second line. With id,name above 1,"Ann" the first try
            // finds no quote and this one finds the double quote.
            Input.Header = true;
            DetectQuote();
        }
    }
    // In multi-line mode a given count helps decide where a record ends, so it is kept unless it
    // is 0.
    if (AutoColumnCount && (!Input.MultiLine || Input.ColumnCount == 0)) DetectColumnCount();
    ReadColumnNames();
}

void TTxtReadParser::ReadColumnNames() {
    TTxtReader reader;
    reader.SetFileName(Input.FileName);
    reader.SetEncodingName(Input.EncodingName);
    reader.SetStartRow(Input.StartRow);
    reader.SetDelimiter(Input.Delimiter);
    reader.SetQuoteChar(Input.QuoteChar);
    reader.SetMultiLine(Input.MultiLine);
    reader.SetHasHeader(Input.Header);
    reader.SetColumnCount(Input.ColumnCount);
    // Open reads the first record, which fills ColumnNames with or without a header; no call of
    // Next is needed.
    reader.Open();
    FieldList.Assign(reader.ColumnNames);
    reader.Close();
    Input.ColumnCount = static_cast<int>(FieldList.Count());
}

void TTxtReadParser::SplitLine(const std::string& line, char32_t delimiter, char32_t quote) {
    parser_.SetDelimiter(delimiter);
    parser_.SetQuoteChar(quote);
    parser_.SetLine(line);
    parser_.Parse();
    parser_.GetFields(FieldList);
}

void TTxtReadParser::SplitStartLine(char32_t delimiter, char32_t quote) {
    SplitLine(StartLine, delimiter, quote);
}

// A single quote counts only at the front of the first field, so an apostrophe further on does not
// make it the quote character; a double quote counts anywhere in the sample.
void TTxtReadParser::DetectQuote() {
    if (StartLine.empty()) return;
    const std::string& sample = Input.Header && !SecondLine.empty() ? SecondLine : StartLine;
    SplitLine(sample, Input.Delimiter, U'"');
    if (FieldList.Empty()) return;
    const std::string& first = FieldList[0];
    if (first.starts_with('\''))
        DetectedQuoteChar = U'\'';
    else if (first.starts_with('"') || Holds(sample, '"'))
        DetectedQuoteChar = U'"';
    else
        DetectedQuoteChar = 0;
}

void TTxtReadParser::DetectDelimiter() {
    if (StartLine.empty()) return;
    // Each candidate that passes its test is stored and split at once, leaving its fields in
    // FieldList, where the next few() looks. A later candidate thus replaces an earlier one that
    // gave fewer than two fields.
    const auto tryCandidate = [this](bool test, char32_t candidate) {
        if (!test) return;
        DetectedDelimiter = candidate;
        SplitStartLine(candidate, Input.QuoteChar);
    };
    const auto few = [this] { return FieldList.Count() < 2; };
    tryCandidate(Input.Delimiter == U',' && Holds(StartLine, ','), U',');
    tryCandidate(Input.Delimiter == U'|' && Holds(StartLine, '|'), U'|');
    tryCandidate(Input.Delimiter == U'\t' && Holds(StartLine, '\t'), U'\t');
    tryCandidate(few() && Holds(StartLine, '|'), U'|');
    tryCandidate(few() && Holds(StartLine, '#'), U'#');
    tryCandidate(few() && Holds(StartLine, '\t'), U'\t');
    // A semicolon wins over every other candidate.
    tryCandidate(Holds(StartLine, ';'), U';');
    tryCandidate(few() && Holds(StartLine, ' '), U' ');
    // The comma is the last resort, taken even when the line holds none.
    tryCandidate(few(), U',');
}

void TTxtReadParser::DetectHeader() {
    DetectedHeader = false;
    if (StartLine.empty()) return;
    SplitStartLine(DetectedDelimiter, DetectedQuoteChar);
    // One matching field is enough to make the whole line a header.
    DetectedHeader = std::any_of(FieldList.begin(), FieldList.end(),
                                 [](const std::string& field) { return LooksLikeColumnName(field); });
}

void TTxtReadParser::DetectColumnCount() {
    if (StartLine.empty()) return;
    SplitStartLine(DetectedDelimiter, DetectedQuoteChar);
    DetectedColumnCount = static_cast<int>(FieldList.Count());
}

}  // namespace qm
