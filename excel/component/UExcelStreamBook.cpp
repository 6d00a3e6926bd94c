/*
 * Writes a workbook package to a file while the rows come in, so that finished rows need not be
 * kept. AddSheet opens a worksheet member, SetNumber and SetText collect the cells of one row, and
 * EndRow turns them into XML and empties the collection. Texts go inline into the row, except some
 * that go to a shared table held until the end. Commit closes the last sheet, adds the parts that
 * depend on the whole list of sheets and texts, and only then commits the file; without it the
 * destructor drops the package.
 */
#include "excel/component/UExcelStreamBook.h"

#include <charconv>
#include <cstring>

#include "excel/base/XLSFileStreams.h"
#include "excel/book/XLSBook.h"
#include "excel/model/XssDataSST.h"
#include "excel/xlsx/package/XLSZip.h"
#include "excel/xlsx/package/XLSZlib.h"
#include "excel/xlsx/spreadsheetml/XgdDocXLSX.h"
#include "foundation/Exception.h"
#include "foundation/UXmlEscape.h"

namespace qm {

namespace {

constexpr std::string_view kMainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr std::string_view kRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr std::string_view kPackageRelNs = "http://schemas.openxmlformats.org/package/2006/relationships";
// Heads each XML part that Commit puts together as a string.
constexpr std::string_view kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";

// The letters of a 0-based column.
void AppendColumnLetters(std::string& out, int32_t col) {
    char letters[4];
    int n = 0;
    // Counts in 26s without a zero, last letter first: column 27 starts with c = 28 and gives 'B',
    // then c = 1 gives 'A', and the reversed output is "AB". Four letters are ample, as a sheet's
    // last column is "XFD".
    for (int32_t c = col + 1; c > 0; c = (c - 1) / 26) letters[n++] = static_cast<char>('A' + (c - 1) % 26);
    while (n > 0) out += letters[--n];
}

// XML text of a value: & < > escaped, and characters XML cannot hold (or would change) as the
// file format's "_xHHHH_" escapes, after the escapes the text itself holds were protected.
void AppendXmlText(std::string& out, std::string_view text) {
    std::string protectedText;
    // Texts without "_x" skip the copy. protectedText is declared outside the block because text
    // then views it until the end of the method.
    if (text.find("_x") != std::string_view::npos) {
        protectedText = TXssDataSST::EscapeText(text);
        text = protectedText;
    }
    UXmlEscape::Append<TXmlEscapeRules{
        .Apostrophe = false, .HexEscapeCR = true, .Unfit = TXmlEscapeRules::TUnfit::HexEscape, .CheckUtf8 = true}>(
        out, text);
}

// XML readers may drop white space at the ends of a text unless the element says
// xml:space="preserve"; spaces inside do not matter. The empty test must come first, since front
// and back need a character.
bool NeedsPreserve(std::string_view text) {
    if (text.empty()) return false;
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    return space(text.front()) || space(text.back());
}

// Writes a whole part in one go and closes its member, so the next one can be opened. Commit calls
// it after EndSheet has closed the worksheet.
void AddPart(TXLSZipArchive& zip, const std::string& name, std::string_view bytes) {
    TCompressionStream* member = zip.CreateFileStream(name);
    member->WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    zip.CloseFileStream(member);
}

}  // namespace

TXLSXStreamBook::TXLSXStreamBook(const std::string& fileName)
    : fileName_(fileName),
      file_(std::make_unique<TSafeFileWriteStream>(fileName)),
      zip_(std::make_unique<TXLSZipArchive>()),
      doc_(std::make_unique<xlsx::TXGDDocXLSX>()) {
    zip_->OpenWrite(*file_);
    // Points into doc_, which therefore has to live as long as rows are written.
    writer_ = &doc_->Writer;
}

// An exception leaving a destructor would end the program, so whatever giving up the package
// raises stops here.
TXLSXStreamBook::~TXLSXStreamBook() {
    // The archive goes before the file it writes into; the file, not committed, goes too. A
    // package given up midway stops its deflater without writing another byte.
    try {
        zip_->Abandon();
        zip_.reset();
    } catch (...) {
        // A package that is dropped has nothing left to report.
    }
}

// Parts are numbered in the order of creation, while order_ and partOf_ keep the order of the tabs
// side by side. Adding "A" and then "B", both at position 0, gives order_ {B, A} and partOf_ {2,
// 1}: "B" is the first tab but lies in sheet2.xml. A position past the end appends.
void TXLSXStreamBook::AddSheet(const std::string& name, std::size_t position) {
    EndSheet();
    ++sheetCount_;
    position = std::min(position, order_.size());
    order_.insert(order_.begin() + static_cast<std::ptrdiff_t>(position), name);
    partOf_.insert(partOf_.begin() + static_cast<std::ptrdiff_t>(position), sheetCount_);
    member_ = zip_->CreateFileStream("xl/worksheets/sheet" + std::to_string(sheetCount_) + ".xml", true);
    // The member deflates on a thread of its own, so making the XML and compressing it overlap.
    writer_->BeginDocument(*member_);
    // The attributes are given before the tag that carries them.
    writer_->AddRawAttributes(" xmlns=\"" + std::string(kMainNs) + "\" xmlns:r=\"" + std::string(kRelNs) + "\"");
    writer_->BeginTag("worksheet");
    writer_->BeginTag("sheetData");
}

// Does nothing when no sheet is open, so AddSheet and Commit can call it at any time. The two end
// tags close sheetData and worksheet.
void TXLSXStreamBook::EndSheet() {
    if (!member_) return;
    writer_->EndTag();
    writer_->EndTag();
    // What the writer still buffers must reach the member before it is closed, or the end of the
    // sheet would be missing.
    writer_->Flush();
    TCompressionStream* member = member_;
    // Cleared before the close, so that a close that raises is not tried a second time.
    member_ = nullptr;
    zip_->CloseFileStream(member);
}

// The cell waits for EndRow, which writes cells in the order they were set and does not sort them,
// so columns have to be set from left to right.
void TXLSXStreamBook::SetNumber(int32_t col, double value) {
    cells_.push_back({col, TCellKind::Number, value, 0, 0});
}

void TXLSXStreamBook::SetText(int32_t col, std::string_view text) {
    if (const int64_t index = SharedIndex(text); index >= 0) {
        ++sharedUses_;
        // For a shared cell the Offset field holds the index in the table, not a place in inline_.
        cells_.push_back({col, TCellKind::Shared, 0, static_cast<uint32_t>(index), 0});
        return;
    }
    // Cells keep an offset, not a pointer, because inline_ may move as it grows. A first text "ab"
    // takes 7 + 2 + 9 = 18 characters, so the next one starts at 18.
    const std::size_t offset = inline_.size();
    inline_ += NeedsPreserve(text) ? "<is><t xml:space=\"preserve\">" : "<is><t>";
    AppendXmlText(inline_, text);
    inline_ += "</t></is>";
    cells_.push_back({col, TCellKind::Inline, 0, static_cast<uint32_t>(offset),
                      static_cast<uint32_t>(inline_.size() - offset)});
}

// Gives -1 for a text to be written inline: one that EscapeText leaves unchanged, or a new one for
// which the budget has no room. The lookup comes before the budget test, so a text already in the
// table is still shared when the budget is used up.
int64_t TXLSXStreamBook::SharedIndex(std::string_view text) {
    if (text.find("_x") == std::string_view::npos || TXssDataSST::EscapeText(text) == text) return -1;
    const std::string key(text);
    if (const auto it = indexOf_.find(key); it != indexOf_.end()) return it->second;
    if (sharedBytes_ + text.size() > SharedTextBudget) return -1;
    sharedBytes_ += text.size();
    // The size before the insertion is the new text's 0-based place, which is how cells refer to
    // it.
    const auto index = static_cast<uint32_t>(shared_.size());
    shared_.push_back(key);
    indexOf_.emplace(key, index);
    return index;
}

// Rows and columns come in 0-based: row 4 with 1.5 in column 27 gives <c r="AB5"><v>1.5</v></c>
// inside <row r="5">. A row without cells is still written, as an empty element.
void TXLSXStreamBook::EndRow(int32_t row) {
    if (!member_) throw Exception("No worksheet to write the row into.");
    char digits[32];
    const std::string_view number(digits, std::to_chars(digits, digits + sizeof digits, row + 1).ptr);
    line_.clear();
    line_ += "<row r=\"";
    line_ += number;
    line_ += "\">";
    for (const TPendingCell& cell : cells_) {
        line_ += "<c r=\"";
        AppendColumnLetters(line_, cell.Col);
        line_ += number;
        char value[32];
        switch (cell.Kind) {
            case TCellKind::Inline:
                line_ += "\" t=\"inlineStr\">";
                line_.append(inline_, cell.Offset, cell.Length);
                line_ += "</c>";
                // Goes on with the next cell, since an inline text has no <v> element to close
                // below.
                continue;
            case TCellKind::Shared:
                line_ += "\" t=\"s\"><v>";
                line_.append(value, std::to_chars(value, value + sizeof value, cell.Offset).ptr);
                break;
            case TCellKind::Number:
                line_ += "\"><v>";
                // Gives the shortest digits that read back as the same number, with '.' whatever
                // the locale.
                line_.append(value, std::to_chars(value, value + sizeof value, cell.Number).ptr);
                break;
        }
        line_ += "</v></c>";
    }
    line_ += "</row>";
    writer_->WriteStr(line_);
    // Both are emptied together, because the offsets in cells_ are only good for this row's
    // inline_.
    cells_.clear();
    inline_.clear();
}

// Saves an empty workbook to memory, opens the result as an archive and takes out its style part.
// The static keeps it after the first call; if that call raises, the next one tries again. Cells
// written here name no style and so take the first cell format of this part.
std::string TXLSXStreamBook::DefaultStylesPart() {
    // The style sheet the component writes for a new workbook, so both roads give the same.
    static const std::string part = [] {
        TXLSBook book;
        TMemoryStream package;
        book.SaveToStream(package);
        package.SetPosition(0);
        TXLSZipArchive zip;
        zip.OpenRead(package);
        for (int32_t i = 0; i < zip.Count(); ++i) {
            TXLSZipFile& file = *zip.GetItems(i);
            const std::string& name = file.GetFileName();
            // Compares the last 10 characters, the length of "styles.xml", so the folder in front
            // does not matter.
            if (name.size() < 10 || name.compare(name.size() - 10, 10, "styles.xml") != 0) continue;
            TMemoryStream bytes;
            file.ExtractToStream(bytes);
            return std::string(reinterpret_cast<const char*>(bytes.Memory()), static_cast<std::size_t>(bytes.GetSize()));
        }
        throw Exception("A new workbook has no style sheet.");
    }();
    return part;
}

void TXLSXStreamBook::Commit(const std::string& backupName) {
    EndSheet();
    // Decides in three places alike whether there is a string table: the part, its content type
    // and its relationship have to agree.
    const bool strings = !shared_.empty();
    if (strings) {
        // One text used in three cells gives count 3 and uniqueCount 1.
        std::string part = std::string(kDeclaration) + "<sst xmlns=\"" + std::string(kMainNs) + "\" count=\"" +
                           std::to_string(sharedUses_) + "\" uniqueCount=\"" + std::to_string(shared_.size()) + "\">";
        // The order of shared_ must be kept, as cells refer to the texts by position.
        for (const std::string& text : shared_) {
            part += NeedsPreserve(text) ? "<si><t xml:space=\"preserve\">" : "<si><t>";
            AppendXmlText(part, text);
            part += "</t></si>";
        }
        AddPart(*zip_, "xl/sharedStrings.xml", part + "</sst>");
    }
    AddPart(*zip_, "xl/styles.xml", DefaultStylesPart());
    std::string workbook = std::string(kDeclaration) + "<workbook xmlns=\"" + std::string(kMainNs) +
                           "\" xmlns:r=\"" + std::string(kRelNs) + "\"><sheets>";
    std::string rels = std::string(kDeclaration) + "<Relationships xmlns=\"" + std::string(kPackageRelNs) + "\">";
    std::string types =
        std::string(kDeclaration) +
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/xl/workbook.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
        "<Override PartName=\"/xl/styles.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>";
    if (strings)
        types += "<Override PartName=\"/xl/sharedStrings.xml\" "
                 "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>";
    // Runs in tab order: for the tabs "B" and "A" of parts 2 and 1, "B" comes first with sheetId 1
    // and r:id rId2.
    for (std::size_t i = 0; i < order_.size(); ++i) {
        const std::string part = std::to_string(partOf_[i]);
        workbook += "<sheet name=\"";
        AppendXmlText(workbook, order_[i]);
        workbook += "\" sheetId=\"" + std::to_string(i + 1) + "\" r:id=\"rId" + part + "\"/>";
    }
    // Runs in part order, tying rId2 to sheet2.xml whatever the place of its tab.
    for (std::size_t part = 1; part <= sheetCount_; ++part) {
        const std::string n = std::to_string(part);
        rels += "<Relationship Id=\"rId" + n +
                "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
                "Target=\"worksheets/sheet" + n + ".xml\"/>";
        types += "<Override PartName=\"/xl/worksheets/sheet" + n +
                 ".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
    }
    workbook += "</sheets></workbook>";
    // An id without a number cannot clash with the rId1, rId2 and so on of the sheets.
    rels += "<Relationship Id=\"rIdStyles\" "
            "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
            "Target=\"styles.xml\"/>";
    if (strings)
        rels += "<Relationship Id=\"rIdStrings\" "
                "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" "
                "Target=\"sharedStrings.xml\"/>";
    rels += "</Relationships>";
    types += "</Types>";
    AddPart(*zip_, "xl/workbook.xml", workbook);
    AddPart(*zip_, "xl/_rels/workbook.xml.rels", rels);
    // Leads from the package to the workbook part. Its rId1 does not clash with the first sheet's,
    // as ids count within one relationships part.
    AddPart(*zip_, "_rels/.rels",
            std::string(kDeclaration) + "<Relationships xmlns=\"" + std::string(kPackageRelNs) +
                "\"><Relationship Id=\"rId1\" "
                "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
                "Target=\"xl/workbook.xml\"/></Relationships>");
    AddPart(*zip_, "[Content_Types].xml", types);
    // The archive has to be finished before the file is committed, or the file would lack its end.
    zip_->Close();
    file_->Commit(backupName);
}

}  // namespace qm
