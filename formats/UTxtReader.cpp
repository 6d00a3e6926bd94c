/*
 * Reads delimited text forward, one record at a time. Open turns the start row into a byte offset,
 * prepares the block reader and the parser, and calls Next once, so the reader then stands on the
 * first data row. Next has ReadRecord fetch and split the lines, takes the names from a header
 * record and goes on to the data record behind it. A record is either one line split where it lies
 * in the block or text gathered in record_ and fed to the parser piece by piece. The record
 * counter decides which record is the header and which one sets the bracket rule.
 */
#include "formats/UTxtReader.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>

#include "foundation/Exception.h"
#include "foundation/UCharsetUtil.h"
#include "foundation/UFileUtil.h"
#include "foundation/ULog.h"
#include "foundation/UStringUtil.h"
#include "foundation/UUtf8.h"

namespace qm {

using UCharsetUtil::TTextEncoding;

namespace {

// ReadRecord cuts this mark off the first line, else it would become part of the first name or
// value.
constexpr std::string_view kBom = "\xEF\xBB\xBF";
constexpr std::string_view kWebLogTime = "dd/mon/yyyy:hh24:mi:ss TZR";

// The byte offset of the first byte of line `row` (1-based), with lines cut
// as the block text reader cuts them (CR LF, LF, lone CR) in 8-bit or UTF-16
// code units; the file size when the file has fewer lines.
std::uint64_t LineStartPosition(const std::string& fileName, TTextEncoding encoding, std::int64_t row) {
    if (row <= 1) return 0;
    std::ifstream in(fileName, std::ios::binary);
    if (!in) throw EFOpenError("Cannot open file \"" + fileName + "\". " + std::strerror(errno));
    const bool utf16 = encoding == TTextEncoding::Utf16LE || encoding == TTextEncoding::Utf16BE;
    const bool bigEndian = encoding == TTextEncoding::Utf16BE;
    const std::size_t width = utf16 ? 2 : 1;
    std::string chunk(65536, '\0');
    std::uint64_t pos = 0;
    std::int64_t breaks = 0;
    bool afterCr = false;
    while (in) {
        in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        // An odd byte at the end of UTF-16 text is no whole code unit and is left out.
        const std::size_t got = static_cast<std::size_t>(in.gcount()) / width * width;
        for (std::size_t i = 0; i < got; i += width, pos += width) {
            const auto* b = reinterpret_cast<const unsigned char*>(chunk.data() + i);
            // Whole units are compared, so a UTF-16 character with 0A as just one of its two bytes
            // is not taken for a line break.
            const unsigned unit = !utf16 ? b[0] : bigEndian ? (b[0] << 8 | b[1]) : (b[1] << 8 | b[0]);
            // The LF of a CR LF is skipped before the position is tested, so that the line starts
            // behind it. For row 2 of a CR LF b, the CR at 1 counts the break, the LF at 2 is
            // passed over and 3 is returned.
            if (afterCr && unit == '\n') {
                afterCr = false;
                continue;
            }
            afterCr = false;
            if (breaks == row - 1) return pos;
            if (unit == '\n') {
                ++breaks;
            } else if (unit == '\r') {
                ++breaks;
                afterCr = true;
            }
        }
        if (got == 0) break;
    }
    return pos;
}

// Control characters and tabs count as blank too, so a line of nothing but tabs is skipped even in
// a tab-delimited file. The cast keeps bytes above 127 from comparing as negative.
bool IsBlank(std::string_view line) {
    return std::all_of(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) <= 32; });
}

}  // namespace

TTxtReader::TTxtReader() = default;
TTxtReader::~TTxtReader() = default;

// The counter includes the header: on the first data record it stands at 2 and the index is 1.
std::int64_t TTxtReader::GetRowIndex() {
    return Header ? recordCount_ - 1 : recordCount_;
}

std::string TTxtReader::GetPositionText() {
    std::string text;
    AppendPositionText(text);
    return text;
}

void TTxtReader::AppendPositionText(std::string& out) {
    // The prefix takes 6 of the 32 characters; the other 26 hold any 64-bit number, which needs at
    // most 20.
    char text[32] = " Line ";
    const auto end = std::to_chars(text + 6, text + sizeof text, recordCount_).ptr;
    out.append(text, end);
}

void TTxtReader::Open() {
    SetFileName(FileName);
    LogFileInfo();
    // Without a byte-order mark "Auto Detect" reads UTF-8 (each block that is
    // not valid UTF-8 in the legacy code page), as the line counter assumes.
    const bool autoDetect = encodingName_.empty() || SameText(encodingName_, "Auto Detect");
    blockReader_ = std::make_unique<TBlockTextReader>(blockSize_);
    blockReader_->Open(FileName);
    // The encoding must be set before the start position is looked up, since that search needs the
    // width of a code unit.
    blockReader_->SetEncoding(autoDetect ? blockReader_->DetectedEncodingName() : encodingName_);
    blockReader_->SetLegacyFallback(autoDetect);
    startPosition_ = LineStartPosition(FileName, blockReader_->Encoding(), startRow_);
    blockReader_->SetStartPosition(startPosition_);

    parser_.SetDelimiter(delimiter_);
    parser_.SetQuoteChar(quote_);
    quoteBytes_ = quote_ ? UUtf8::Encode(quote_) : std::string();
    RestartPass();
    ColumnNames.Clear();
    // Reads the header, if there is one, and the first data row.
    Next();
    if (ColumnNames.Empty())
        for (std::size_t i = 0; i < valueCount_; ++i) ColumnNames.Add(std::string(Value(i)));
    DropEmptyLastNames();
    // Without a header and with no count given, a first record a,b,c sets the count to 3. With a
    // header, TakeColumnNames has set it already.
    if (columnCount_ <= 1) columnCount_ = static_cast<int>(ColumnNames.Count());
}

void TTxtReader::OpenFirst(std::int64_t rowCount) {
    constexpr std::int64_t sampleBlockSize = 65536;
    blockSize_ = sampleBlockSize;
    // The destructor puts the default size back even when opening throws, so a later Open does not
    // read in small blocks.
    struct TRestore {
        std::int64_t& Size;
        ~TRestore() { Size = TBlockTextReader::DefaultBlockSize; }
    } restore{blockSize_};
    TFileReader::OpenFirst(rowCount);
}

void TTxtReader::Close() {
    blockReader_.reset();
    // The next Open takes the count from the data again unless SetColumnCount is called before it.
    columnCount_ = 0;
}

// Needs an open block reader. The names and the column count survive, but the counter at 0 makes
// the next record the first again, so a header is read as a header and the bracket rule is
// detected anew.
void TTxtReader::RestartPass() {
    blockReader_->Reset();
    recordCount_ = 0;
    RowIndex = 0;
    end_ = false;
    valueCount_ = 0;
    wideCount_ = 0;
    brackets_.clear();
    // A start position further on lies behind any byte-order mark.
    atFileStart_ = startPosition_ == 0;
}

void TTxtReader::GotoIndex(std::int64_t index) {
    if (!blockReader_) return;
    // Rows are found only by reading forward, so even a step back starts over; an index past the
    // last row stops at the end.
    RestartPass();
    while (GetRowIndex() < index && !end_) Next();
}

std::int64_t TTxtReader::GetRowCount() {
    if (countedFile_ != FileName) {
        // Through the handle the rows are read from, when it is open: one open per file.
        LineCount = CountLines(FileName, Holder ? Holder.get() : TRunHolder::Current(), [this] {
            // -1 means that no reader is open on this file; a negative count makes the file be
            // counted by its name instead.
            const std::int64_t lines =
                blockReader_ && blockReader_->FileName() == FileName ? blockReader_->CountFileLines() : -1;
            return lines >= 0 ? lines : UFileUtil::CountLines(FileName);
        });
        countedFile_ = FileName;
        TLog::Global().Debug(std::to_string(LineCount) + " lines");
    }
    return std::max<std::int64_t>(0, LineCount - startRow_ - (Header ? 1 : 0) + 1);
}

void TTxtReader::CheckWide() const {
    if (wideCount_ == 0) return;
    throw Exception("Line " + std::to_string(recordCount_) + " has " + std::to_string(wideCount_) +
                    " fields, more than the " + std::to_string(columnCount_) + " columns of the header");
}

// A column inside the column count but without a value, as after the last record, gives empty text
// and a debug line; only a column outside the count raises. Columns are 0-based here and 1-based
// in the message.
std::string TTxtReader::ColumnValueNoFileName(int column) {
    if (column >= 0 && static_cast<std::size_t>(column) < valueCount_) return std::string(Value(column));
    const std::string position =
        "ColumnCount: " + std::to_string(columnCount_) + ", column: " + std::to_string(column);
    if (column >= 0 && column < columnCount_) {
        TLog::Global().Debug("DataList.Count: " + std::to_string(valueCount_) + ", " + position);
        return {};
    }
    // The user reads which line of which file lacks which column; the counts stay in the debug log.
    TLog::Global().Debug("Out of index, TTxtReader.ColumnValueNoFileName, " + position);
    throw Exception("Line " + std::to_string(recordCount_) + " of " + FileName + " has no column " +
                    std::to_string(column + 1) + ": the file has " + std::to_string(columnCount_) + " columns");
}

std::string_view TTxtReader::FilteredValueView(int column, std::string& scratch) {
    // Comes first so that a record with too many fields fails whichever column is asked for.
    CheckWide();
    // The file name's column comes right behind the names. Where empty last names were dropped,
    // the record may hold a value at that same index, and the file name wins.
    const bool fileName = AddFileNameColumn && static_cast<std::size_t>(column) == ColumnNames.Count();
    if (column >= 0 && static_cast<std::size_t>(column) < valueCount_ && !fileName)
        return Value(static_cast<std::size_t>(column));
    return TFileReader::FilteredValueView(column, scratch);
}

// False leaves out and spans untouched, and the caller has to take the values another way. On
// true, spans must have had room for count entries.
bool TTxtReader::AppendRowTexts(int count, std::string& out, TTextSpan* spans) {
    if (AddFileNameColumn || wideCount_ != 0 || count < 0 || static_cast<std::size_t>(count) > valueCount_)
        return false;
    const std::string_view line = parser_.InPlaceText();
    const std::size_t base = out.size();
    out += line;
    const std::size_t fields = std::min(static_cast<std::size_t>(count), parser_.Count());
    for (std::size_t i = 0; i < fields; ++i) {
        const std::string_view value = parser_.FieldView(i);
        std::size_t at;
        // An empty value's pointer need not lie in the line, so no offset is worked out from it.
        if (value.empty()) {
            at = out.size();
        } else if (parser_.IsViewed(i)) {
            // With 10 bytes already in out and the line a,bc, the second field starts at 2 and its
            // span at 12.
            at = base + static_cast<std::size_t>(value.data() - line.data());
        } else {
            // A value that does not lie in the line as it stands is added behind it.
            at = out.size();
            out += value;
        }
        spans[i] = TTextSpan{static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(value.size())};
    }
    // Missing fields up to the column count are empty.
    for (std::size_t i = fields; i < static_cast<std::size_t>(count); ++i)
        spans[i] = TTextSpan{static_cast<std::uint32_t>(out.size()), 0};
    return true;
}

void TTxtReader::Next() {
    valueCount_ = 0;
    wideCount_ = 0;
    for (;;) {
        if (!ReadRecord()) {
            end_ = true;
            // The end is counted as well, so the row index moves one past the last row.
            ++recordCount_;
            break;
        }
        ++recordCount_;
        if (!IsHeaderRecord()) {
            // With 3 columns, a record of two fields still has three values; Value gives empty
            // text for the third.
            valueCount_ = std::max(parser_.Count(), static_cast<std::size_t>(columnCount_));
            // Surplus fields matter only when one holds text: under three columns, 1,2,3,, passes,
            // while 1,2,3,4 sets the count to 4.
            if (Header && columnCount_ > 0) {
                for (std::size_t i = static_cast<std::size_t>(columnCount_); i < parser_.Count(); ++i) {
                    if (!parser_.FieldView(i).empty()) {
                        wideCount_ = parser_.Count();
                        break;
                    }
                }
            }
            break;
        }
        TakeColumnNames();
        // With nothing behind the header the reader is at its end at once, at row index 0.
        if (!blockReader_->HasMore()) {
            end_ = true;
            break;
        }
    }
    RowIndex = GetRowIndex();
}

void TTxtReader::TakeColumnNames() {
    ColumnNames.Clear();
    for (std::size_t i = 0; i < parser_.Count(); ++i) ColumnNames.Add(parser_.Field(i));
    // Counted before the empty last names go: a header a,b,, gives two names but four columns, so
    // values under the unnamed ones do not make a record too wide. It also replaces a count set by
    // the caller.
    columnCount_ = static_cast<int>(ColumnNames.Count());
    DropEmptyLastNames();
}

void TTxtReader::DropEmptyLastNames() {
    // Only names at the end are dropped; an empty one in the middle stays, as names and values
    // share their index.
    while (!ColumnNames.Empty() && UStringUtil::Trim(ColumnNames[ColumnNames.Count() - 1]).empty())
        ColumnNames.Delete(ColumnNames.Count() - 1);
}

bool TTxtReader::ReadRecord() {
    parser_.Begin();
    // Nothing views the last record's line any more.
    blockReader_->ReleaseCurrentLine();
    record_.clear();
    splitTo_ = 0;
    quoteCount_ = 0;
    bool started = false;
    // The break that ended the last line of the record: a value that goes on over lines keeps
    // the file's own breaks between them.
    std::string_view lastBreak;
    // Blank lines inside a quoted value, each behind its break: part of the value once a line
    // follows them.
    std::string gap;
    while (blockReader_->HasMore()) {
        blockReader_->ReadLine();
        std::string_view line = blockReader_->CurrentLine();
        if (atFileStart_) {
            atFileStart_ = false;
            if (line.starts_with(kBom)) line.remove_prefix(kBom.size());
        }
        if (IsBlank(line)) {
            // An odd number of quotes means that a quoted value is still open.
            if (started && quoteCount_ % 2 != 0) {
                gap += lastBreak;
                gap += line;
                lastBreak = TBlockTextReader::BreakText(blockReader_->CurrentBreak());
            }
            continue;
        }
        // The first record never goes this way because AppendLine has to detect the bracket rule
        // on it. With the rule on, brackets are replaced in the text, which takes a copy.
        if (!multiLine_ && recordCount_ > 0 && brackets_.empty()) {
            // One line is one record: split it where it lies, its fields
            // viewed in the block until the next line is read.
            parser_.SplitInPlace(line);
            return true;
        }
        if (started) {
            // For "a, a blank line and b", all ending in LF, the gap holds one LF from the blank
            // line and gets its second here, so the value keeps both breaks.
            gap += lastBreak;
            AppendLine(line, gap);
            gap.clear();
        } else {
            AppendLine(line, {});
        }
        lastBreak = TBlockTextReader::BreakText(blockReader_->CurrentBreak());
        started = true;
        if (!multiLine_) break;
        if (quoteCount_ % 2 != 0) continue;
        SplitRest();
        if (parser_.Count() >= static_cast<std::size_t>(columnCount_)) break;
    }
    if (!started) return false;
    // Splits what the loop left: a single line outside multi-line mode, or a record whose quotes
    // were still open at the end of the file.
    SplitRest();
    return true;
}

void TTxtReader::AppendLine(std::string_view line, std::string_view lineBreak) {
    const std::size_t from = record_.size();
    record_ += lineBreak;
    record_ += line;
    // The counter is raised only after ReadRecord returns, so 0 means the first record is still
    // being read.
    if (recordCount_ == 0) DetectBracketRule(record_);
    const std::size_t changed = ApplyBracketRule();
    // A bracket replaced in older text may have added a quote there, so the old count no longer
    // holds. When nothing was replaced, the position is npos and both tests fail.
    if (changed < from)
        quoteCount_ = CountQuotes(record_);
    else
        quoteCount_ += CountQuotes(std::string_view(record_).substr(from));
    if (changed < splitTo_) {
        // Text already split has changed: split the record again.
        parser_.Begin();
        splitTo_ = 0;
    }
}

void TTxtReader::SplitRest() {
    // Feeds only the part the parser has not seen, so a long record is not split from its start
    // for each line.
    parser_.Feed(std::string_view(record_).substr(splitTo_));
    splitTo_ = record_.size();
}

void TTxtReader::DetectBracketRule(std::string_view record) {
    brackets_.clear();
    const std::string stamp = UStringUtil::Between(record, "[", "]");
    // Text such as [10/Oct/2000:13:55:36 -0700] in the first record turns the rule on for the
    // whole pass.
    if (!stamp.empty() && dateDetector_.Detect(stamp) == kWebLogTime) brackets_ = "[]";
}

std::size_t TTxtReader::ApplyBracketRule() {
    std::size_t first = std::string::npos;
    // Without a quote character the brackets stay as they are.
    if (quoteBytes_.empty()) return first;
    for (char bracket : brackets_) {
        const std::size_t at = record_.find(bracket);
        if (at == std::string::npos) continue;
        // With a double quote set, h [t z] r becomes h "t z" r, so the blank inside the stamp does
        // not split it; the result is 2.
        record_.replace(at, 1, quoteBytes_);
        first = std::min(first, at);
    }
    return first;
}

// ReadRecord looks only at whether the sum is odd, so a doubled quote inside a value changes
// nothing. Without a quote character the sum stays 0 and the column count alone ends a multi-line
// record.
std::int64_t TTxtReader::CountQuotes(std::string_view text) const {
    if (quoteBytes_.empty()) return 0;
    if (quoteBytes_.size() == 1) return std::count(text.begin(), text.end(), quoteBytes_[0]);
    return UStringUtil::CountOccurrences(quoteBytes_, text);
}

}  // namespace qm
