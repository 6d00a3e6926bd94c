/*
 * Holds the reference tables of a BIFF8 workbook and moves them between record bytes and memory:
 * linked workbooks with their sheets, external names and cached cells, the EXTERNSHEET entries
 * pointing into them, and the workbook's own defined names. Formulas refer to EXTERNSHEET entries
 * by position, so entries are appended or edited in place. Reading depends on record order, since
 * external names and cached cells attach to the last SUPBOOK added. Strings stay in raw form, an
 * option byte followed by characters, and are decoded for comparison and display.
 */
#include "excel/model/BIFF_Names.h"

#include <algorithm>

#include "excel/base/XLSClasses.h"
#include "excel/base/XLSUtils.h"
#include "excel/model/BIFF_Stream.h"
#include "excel/model/XssDataWorkbook.h"
#include "foundation/UStringList.h"

namespace qm {

namespace {

constexpr std::uint16_t IdSupBook = 0x01AE, IdExternName = 0x0023, IdXct = 0x0059, IdCrn = 0x005A,
                        IdExternSheet = 0x0017, IdName = 0x0018;

// Reads record data, refusing any field that runs past it.
class TDataReader {
public:
    // A negative length counts as empty, so the first read throws instead of seeing a huge
    // unsigned size.
    TDataReader(const std::uint8_t* data, int32_t length)
        : data_(data), length_(length < 0 ? 0 : static_cast<std::size_t>(length)) {}
    std::size_t Left() const { return length_ - at_; }
    const std::uint8_t* Take(std::size_t n) {
        // Comparing with what is left, rather than adding n to at_, cannot overflow. As at_ never
        // passes length_, Left() cannot wrap below zero either.
        if (n > Left()) throw Exception("Record data is too short");
        const std::uint8_t* p = data_ + at_;
        at_ += n;
        return p;
    }
    std::uint8_t Byte() { return *Take(1); }
    std::uint16_t Word() {
        const std::uint8_t* p = Take(2);
        return static_cast<std::uint16_t>(p[0] | p[1] << 8);
    }
    // Option byte and count characters, as raw bytes.
    std::string RawString(std::size_t count) {
        const std::uint8_t option = Byte();
        const std::size_t bytes = (option & 1) ? 2 * count : count;
        const std::uint8_t* p = Take(bytes);
        std::string raw(1, static_cast<char>(option));
        raw.append(reinterpret_cast<const char*>(p), bytes);
        return raw;
    }

private:
    const std::uint8_t* data_;
    std::size_t length_;
    std::size_t at_ = 0;
};

// Record data built little-endian.
class TDataWriter {
public:
    TDataWriter& Byte(std::uint8_t v) {
        data.push_back(v);
        return *this;
    }
    TDataWriter& Word(std::uint16_t v) { return Byte(static_cast<std::uint8_t>(v)).Byte(static_cast<std::uint8_t>(v >> 8)); }
    TDataWriter& Bytes(const void* p, std::size_t n) {
        const auto* b = static_cast<const std::uint8_t*>(p);
        data.insert(data.end(), b, b + n);
        return *this;
    }
    TDataWriter& Raw(const std::string& raw) { return Bytes(raw.data(), raw.size()); }
    void WriteTo(TXLSStream& stream, std::uint16_t id) const {
        stream.WriteRecord(id, data.data(), static_cast<int32_t>(data.size()));
    }
    std::vector<std::uint8_t> data;
};

// The characters of a raw string (option byte first).
std::u16string RawChars(std::string_view raw) {
    std::u16string chars;
    if (raw.empty()) return chars;
    const bool wide = (raw[0] & 1) != 0;
    for (std::size_t i = 1; i < raw.size(); i += wide ? 2 : 1) {
        const auto low = static_cast<std::uint8_t>(raw[i]);
        const auto high = wide && i + 1 < raw.size() ? static_cast<std::uint8_t>(raw[i + 1]) : 0;
        chars += static_cast<char16_t>(low | high << 8);
    }
    return chars;
}

std::string RawText(std::string_view raw) {
    return XLSUtils::Utf16ToUtf8(RawChars(raw));
}

// The length fields of the records count UTF-16 units, not bytes. The raw form of "abc" from
// WideRaw is 7 bytes long, yet this returns 3.
std::size_t RawCount(std::string_view raw) {
    return RawChars(raw).size();
}

// 0x01 and the UTF-16 characters.
std::string WideRaw(std::u16string_view chars) {
    std::string raw(1, '\x01');
    for (char16_t c : chars) {
        raw += static_cast<char>(c & 0xFF);
        raw += static_cast<char>(c >> 8);
    }
    return raw;
}

std::string WideRaw(std::string_view text) {
    return WideRaw(XLSUtils::Utf8ToUtf16(text));
}

bool SameUpper(std::string_view a, std::string_view b) {
    return SameText(a, b);
}

}  // namespace

// ---- EXTERNSHEET ----

int32_t TExtSheetList::Add(std::uint32_t supBook, std::uint16_t first, std::uint16_t last) {
    // The returned position is the number formulas store to refer to this entry.
    items_.push_back({supBook, first, last});
    return Count() - 1;
}

TXTI& TExtSheetList::Items(int32_t index) {
    // The cast turns a negative index into a large unsigned value, so one comparison catches both
    // ends of the range.
    if (static_cast<std::uint32_t>(index) >= items_.size()) throw EListError(index);
    return items_[static_cast<std::size_t>(index)];
}

const TXTI& TExtSheetList::Items(int32_t index) const {
    if (static_cast<std::uint32_t>(index) >= items_.size()) throw EListError(index);
    return items_[static_cast<std::size_t>(index)];
}

// ---- external names ----

std::string TExtName::GetName() const {
    return RawText(RawName);
}

void TExtNameName::Write(TXLSStream& stream) const {
    TDataWriter w;
    // The two zero words fill the four bytes that AddFromRecord skips. The character count comes
    // before the raw string, whose own first byte is the option byte.
    w.Word(Options).Word(0).Word(0).Byte(static_cast<std::uint8_t>(RawCount(RawName))).Raw(RawName);
    w.Word(static_cast<std::uint16_t>(Formula.size())).Bytes(Formula.data(), Formula.size());
    w.WriteTo(stream, IdExternName);
}

void TExtNameDDE::Write(TXLSStream& stream) const {
    TDataWriter w;
    w.Word(Options).Word(0).Word(0).Byte(static_cast<std::uint8_t>(RawCount(RawName))).Raw(RawName);
    w.WriteTo(stream, IdExternName);
}

void TExtNameOLE::Write(TXLSStream& stream) const {
    TDataWriter w;
    w.Word(Options).Word(0).Word(0).Byte(static_cast<std::uint8_t>(RawCount(RawName))).Raw(RawName);
    w.WriteTo(stream, IdExternName);
}

// Builds the external name whose class fits the option word: exactly 0 or 1 gives a defined name,
// otherwise bit 0x0010 decides between OLE and DDE. The name joins the list only after the whole
// record was read, so a record that is too short throws and leaves the list as it was. The
// returned pointer is owned by the list.
TExtName* TExtNameList::AddFromRecord(const std::uint8_t* data, int32_t length) {
    TDataReader r(data, length);
    const std::uint16_t options = r.Word();
    std::unique_ptr<TExtName> name;
    if (options == 0 || options == 1) {
        name = std::make_unique<TExtNameName>();
    } else if (options & 0x0010) {
        name = std::make_unique<TExtNameOLE>();
    } else {
        name = std::make_unique<TExtNameDDE>();
    }
    name->Options = options;
    r.Take(4);
    const std::uint8_t count = r.Byte();
    name->RawName = r.RawString(count);
    if (auto* defined = dynamic_cast<TExtNameName*>(name.get())) {
        // Some writers end the record after the name: no formula.
        if (r.Left() > 0) {
            const std::uint16_t size = r.Word();
            const std::uint8_t* formula = r.Take(size);
            defined->Formula.assign(formula, formula + size);
        }
    }
    items_.push_back(std::move(name));
    return items_.back().get();
}

TExtName* TExtNameList::Items(int32_t index) const {
    if (static_cast<std::uint32_t>(index) >= items_.size()) throw EListError(index);
    return items_[static_cast<std::size_t>(index)].get();
}

// ---- SUPBOOK ----

std::string TSupBook::DecodePath(bool asFile) const {
    const std::u16string chars = RawChars(EncodedPath);
    // The separator before the file name opens the bracket of a reference text.
    std::size_t lastSeparator = std::u16string::npos;
    // The last separator has to be known beforehand, because only that one is replaced by a
    // bracket or bar in the main loop.
    for (std::size_t i = 0; i < chars.size(); ++i) {
        if (chars[i] == 0x02 || chars[i] == 0x03) lastSeparator = i;
    }
    std::u16string text;
    bool bracket = false;
    const bool hasSheets = !Sheets.empty();
    for (std::size_t i = 0; i < chars.size(); ++i) {
        const char16_t c = chars[i];
        if (c == 0x01) {
            // 0x01 takes the next character with it: '@' starts a network path, and a character
            // above 0x08 is a drive letter. The extra ++i keeps that character from being added a
            // second time.
            if (i + 1 < chars.size() && chars[i + 1] == u'@') {
                text += u"\\\\";
                ++i;
            } else if (i + 1 < chars.size() && chars[i + 1] > 0x08) {
                text = std::u16string(1, chars[i + 1]) + text + u":\\";
                ++i;
            }
        } else if (c == 0x02 || c == 0x03) {
            if (!asFile && i == lastSeparator) {
                if (hasSheets) {
                    text += u"\\[";
                    bracket = true;
                } else {
                    text += u'|';
                }
            } else {
                text += u'\\';
            }
        } else if (c == 0x04) {
            text += u"..\\";
        } else if (c >= 0x05 && c <= 0x08) {
            // startup, library and similar folders: nothing to show
        } else {
            text += c;
        }
    }
    if (!asFile) {
        if (!hasSheets) {
            text += u'!';
        } else if (bracket) {
            // The closing bracket is added only if one was opened, so a path without separators
            // gets none.
            text += u']';
        }
    }
    return XLSUtils::Utf16ToUtf8(text);
}

std::string TSupBook::PathText() const {
    return DecodePath(false);
}

std::string TSupBook::FileText() const {
    return DecodePath(true);
}

std::string TSupBook::SheetName(int32_t index) const {
    // An index outside the list gives an empty name instead of an exception. The searches rely on
    // this when an EXTERNSHEET entry holds a special value such as 0xFFFF.
    if (static_cast<std::uint32_t>(index) >= Sheets.size()) return {};
    return RawText(Sheets[static_cast<std::size_t>(index)]->RawName);
}

// Writes this workbook's records in the order the reading side needs: SUPBOOK first, then its
// EXTERNNAMEs, then an XCT with its CRNs for each sheet that has cached cells. AddExternName and
// AddCRN attach to the last SUPBOOK, so nothing of another workbook may come between them.
void TSupBook::Write(TXLSStream& stream) const {
    if (Marker == Internal || Marker == AddIn) {
        TDataWriter w;
        // These two kinds have no path or sheet names; the marker stands where the path's
        // character count would be.
        w.Word(SheetCount).Word(Marker).WriteTo(stream, IdSupBook);
    } else {
        TDataWriter w;
        w.Word(SheetCount);
        w.Word(static_cast<std::uint16_t>(RawCount(EncodedPath))).Raw(EncodedPath);
        for (const auto& sheet : Sheets) w.Word(static_cast<std::uint16_t>(RawCount(sheet->RawName))).Raw(sheet->RawName);
        w.WriteTo(stream, IdSupBook);
    }
    for (int32_t i = 0; i < ExtNames.Count(); ++i) ExtNames.Items(i)->Write(stream);
    for (std::size_t i = 0; i < Sheets.size(); ++i) {
        const TCRNList& crns = Sheets[i]->CRNs;
        if (crns.empty()) continue;
        TDataWriter xct;
        // The XCT carries the number of CRNs that follow and the sheet they belong to, as a CRN
        // itself names no sheet.
        xct.Word(static_cast<std::uint16_t>(crns.size())).Word(static_cast<std::uint16_t>(i)).WriteTo(stream, IdXct);
        for (const TCRN& crn : crns) {
            TDataWriter w;
            // The last column comes before the first, matching the order in which AddCRN reads
            // them.
            w.Byte(crn.LastCol).Byte(crn.FirstCol).Word(crn.Row).Bytes(crn.Values.data(), crn.Values.size());
            w.WriteTo(stream, IdCrn);
        }
    }
}

TSupBook* TSupBookList::Add(std::unique_ptr<TSupBook> supBook) {
    items_.push_back(std::move(supBook));
    return items_.back().get();
}

// Builds a workbook entry with one sheet without adding it to the list, so that AddExternSheet can
// also use it just to work out a path.
std::unique_ptr<TSupBook> TSupBookList::MakeExternal(std::string_view folder, std::string_view file,
                                                     std::string_view sheet) {
    auto book = std::make_unique<TSupBook>();
    book->SheetCount = 1;
    book->Marker = 0;
    // The separator is stored as 0x03, so a trailing backslash must go or it would appear twice.
    // Folder "C:\dir\" and file "book.xls" are stored as "C:\dir", 0x03, "book.xls", and FileText
    // gives back "C:\dir\book.xls", the same as folder and file joined.
    if (!folder.empty() && folder.back() == '\\') folder.remove_suffix(1);
    std::u16string chars = XLSUtils::Utf8ToUtf16(folder);
    chars += u'\x03';
    chars += XLSUtils::Utf8ToUtf16(file);
    book->EncodedPath = WideRaw(chars);
    auto entry = std::make_unique<TSupBookSheet>();
    entry->RawName = WideRaw(sheet);
    book->Sheets.push_back(std::move(entry));
    return book;
}

TSupBook* TSupBookList::AddExternal(std::string_view folder, std::string_view file, std::string_view sheet) {
    return Add(MakeExternal(folder, file, sheet));
}

TSupBook* TSupBookList::Items(int32_t index) const {
    if (static_cast<std::uint32_t>(index) >= items_.size()) throw EListError(index);
    return items_[static_cast<std::size_t>(index)].get();
}

// ---- the tables ----

void TExternalNames::AddSupBook(const std::uint8_t* data, int32_t length) {
    TDataReader r(data, length);
    auto book = std::make_unique<TSupBook>();
    book->SheetCount = r.Word();
    // This word is either a marker or the character count of the path, so it must be compared with
    // the markers before it is used as a length.
    const std::uint16_t next = r.Word();
    if (next == TSupBook::Internal || next == TSupBook::AddIn) {
        book->Marker = next;
    } else {
        book->EncodedPath = r.RawString(next);
        for (std::uint16_t i = 0; i < book->SheetCount; ++i) {
            auto sheet = std::make_unique<TSupBookSheet>();
            const std::uint16_t count = r.Word();
            sheet->RawName = r.RawString(count);
            book->Sheets.push_back(std::move(sheet));
        }
    }
    // Added only once complete: if a read throws, the list is unchanged and later records do not
    // attach to a half-read workbook.
    SupBooks.Add(std::move(book));
}

void TExternalNames::AddExternName(const std::uint8_t* data, int32_t length) {
    TSupBook* book = SupBooks.Last();
    if (book == nullptr) throw Exception("No SUPBOOK for EXTERNNAME");
    book->ExtNames.AddFromRecord(data, length);
}

void TExternalNames::AddCRN(int32_t sheetIndex, const std::uint8_t* data, int32_t length) {
    TSupBook* book = SupBooks.Last();
    if (book == nullptr) throw Exception("No SUPBOOK for CRN");
    // Both limits are needed, because an internal or add-in workbook has a SheetCount but no sheet
    // entries to index.
    if (sheetIndex < 0 || sheetIndex >= book->SheetCount || static_cast<std::size_t>(sheetIndex) >= book->Sheets.size()) {
        throw Exception("Invalid SUPBOOK Sheet Index");
    }
    TDataReader r(data, length);
    TCRN crn;
    crn.LastCol = r.Byte();
    crn.FirstCol = r.Byte();
    crn.Row = r.Word();
    // The cell values are kept as undecoded bytes, and Write puts them back unchanged.
    const std::size_t rest = r.Left();
    const std::uint8_t* values = r.Take(rest);
    crn.Values.assign(values, values + rest);
    book->Sheets[static_cast<std::size_t>(sheetIndex)]->CRNs.push_back(std::move(crn));
}

void TExternalNames::AddExternSheets(const std::uint8_t* data, int32_t length) {
    TDataReader r(data, length);
    const std::uint16_t count = r.Word();
    // Each entry takes 6 bytes. Checking the whole count first means that a short record adds no
    // entries at all, where checks inside the loop would leave some behind.
    if (static_cast<std::size_t>(count) * 6 > r.Left()) throw Exception("Record data is too short");
    for (std::uint16_t i = 0; i < count; ++i) {
        const std::uint16_t book = r.Word();
        const std::uint16_t first = r.Word();
        const std::uint16_t last = r.Word();
        // Entries are appended, so a second record continues the numbering of the first.
        ExtSheets.Add(book, first, last);
    }
}

// Returns null when the entry points past the workbooks read, which record data can contain.
// Callers must test for it.
const TSupBook* TExternalNames::SupBookOf(const TXTI& entry) const {
    return entry.SupBook < static_cast<std::uint32_t>(SupBooks.Count()) ? SupBooks.Items(static_cast<int32_t>(entry.SupBook))
                                                                        : nullptr;
}

int32_t TExternalNames::FindInternalExtSheet(int32_t sheetIndex) const {
    for (int32_t i = 0; i < ExtSheets.Count(); ++i) {
        const TXTI& entry = ExtSheets.Items(i);
        const TSupBook* book = SupBookOf(entry);
        // Both ends must be the wanted sheet, so an entry for a sheet range that merely starts
        // there does not match.
        if (book && book->IsInternal() && entry.First == sheetIndex && entry.Last == sheetIndex) return i;
    }
    return -1;
}

// Returns the position of the entry for one sheet of this workbook, adding the entry, and the
// internal SUPBOOK too, when they do not exist yet. sheetCount matters only when that SUPBOOK is
// created; an existing one keeps its count.
int32_t TExternalNames::GetInternalExtSheet(int32_t sheetIndex, int32_t sheetCount) {
    const int32_t found = FindInternalExtSheet(sheetIndex);
    if (found >= 0) return found;
    int32_t internal = -1;
    for (int32_t i = 0; i < SupBooks.Count() && internal < 0; ++i) {
        if (SupBooks.Items(i)->IsInternal()) internal = i;
    }
    if (internal < 0) {
        auto book = std::make_unique<TSupBook>();
        book->SheetCount = static_cast<std::uint16_t>(sheetCount);
        book->Marker = TSupBook::Internal;
        SupBooks.Add(std::move(book));
        internal = SupBooks.Count() - 1;
    }
    return ExtSheets.Add(static_cast<std::uint32_t>(internal), static_cast<std::uint16_t>(sheetIndex),
                         static_cast<std::uint16_t>(sheetIndex));
}

int32_t TExternalNames::InternalSheetOf(int32_t extSheet) const {
    const TXTI& entry = ExtSheets.Items(extSheet);
    const TSupBook* book = SupBookOf(entry);
    // The stored value is passed on as it is, so a caller may get 0xFFFF or 0xFFFE instead of a
    // sheet index and must test for them. -1 means another workbook, an add-in or an entry without
    // a valid SUPBOOK.
    return book && book->IsInternal() ? entry.First : -1;
}

bool TExternalNames::GetSheetRange(int32_t extSheet, int32_t& first, int32_t& last) const {
    const TXTI& entry = ExtSheets.Items(extSheet);
    first = entry.First;
    last = entry.Last;
    // The result tells whether the entry covers a single sheet; first and last are set either way.
    return first == last;
}

bool TExternalNames::FindExternName(std::string_view folder, std::string_view file, std::string_view name,
                                    int32_t& extSheet, int32_t& nameIndex) const {
    // Folder and file are joined with nothing between them, so the folder has to bring its own
    // trailing backslash to equal FileText.
    const std::string path = std::string(folder) + std::string(file);
    for (int32_t i = 0; i < ExtSheets.Count(); ++i) {
        const TSupBook* book = SupBookOf(ExtSheets.Items(i));
        if (!book || !SameUpper(book->FileText(), path)) continue;
        for (int32_t k = 0; k < book->ExtNames.Count(); ++k) {
            if (SameUpper(book->ExtNames.Items(k)->GetName(), name)) {
                extSheet = i;
                // Names are numbered from 1 here, which is what RefText expects back. The entry
                // returned is the first one that points to the workbook, whatever its sheet.
                nameIndex = k + 1;
                return true;
            }
        }
    }
    return false;
}

bool TExternalNames::FindExternSheet(std::string_view folder, std::string_view file, std::string_view sheet,
                                     int32_t& extSheet, int32_t& sheetIndex) const {
    const std::string path = std::string(folder) + std::string(file);
    for (int32_t i = 0; i < ExtSheets.Count(); ++i) {
        const TSupBook* book = SupBookOf(ExtSheets.Items(i));
        if (!book || !SameUpper(book->FileText(), path)) continue;
        for (std::size_t k = 0; k < book->Sheets.size(); ++k) {
            if (SameUpper(book->SheetName(static_cast<int32_t>(k)), sheet)) {
                extSheet = i;
                // This is the sheet's position within its workbook and is 0-based, unlike the name
                // index of FindExternName.
                sheetIndex = static_cast<int32_t>(k);
                return true;
            }
        }
    }
    return false;
}

// Returns true when an existing entry was reused and false when a new one was added; both outcomes
// set extSheet and supBook.
bool TExternalNames::AddExternSheet(std::string_view folder, std::string_view file, std::string_view sheet,
                                    int32_t& extSheet, int32_t& supBook) {
    // A temporary workbook puts the wanted path through the same encoding and decoding as the
    // stored ones, so both sides of the comparison have the same form, brackets included.
    const std::string path = TSupBookList::MakeExternal(folder, file, sheet)->PathText();
    for (int32_t i = 0; i < ExtSheets.Count(); ++i) {
        const TXTI& entry = ExtSheets.Items(i);
        const TSupBook* book = SupBookOf(entry);
        if (!book || book->IsInternal() || !SameUpper(book->PathText(), path)) continue;
        if (SameUpper(book->SheetName(entry.First), sheet)) {
            extSheet = i;
            supBook = static_cast<int32_t>(entry.SupBook);
            return true;
        }
    }
    SupBooks.AddExternal(folder, file, sheet);
    supBook = SupBooks.Count() - 1;
    // The new workbook has a single sheet, so the entry runs from sheet 0 to sheet 0.
    extSheet = ExtSheets.Add(static_cast<std::uint32_t>(supBook), 0, 0);
    return false;
}

// A negative nameIndex asks for a sheet prefix such as "'C:\dir\[book.xls]Sheet1'!". From 1 up it
// picks an external name, which is put after the path. A number that matches no name gives the
// path alone, and an entry without a valid SUPBOOK gives an empty text.
std::string TExternalNames::RefText(int32_t extSheet, int32_t nameIndex) const {
    const TXTI& entry = ExtSheets.Items(extSheet);
    const TSupBook* book = SupBookOf(entry);
    if (book == nullptr) return {};
    const std::string path = book->PathText();
    if (nameIndex < 0) {
        const std::string sheet = entry.First < 256 ? book->SheetName(entry.First) : std::string();
        return "'" + path + sheet + "'!";
    }
    if (nameIndex < 1 || nameIndex > book->ExtNames.Count()) return path;
    return path + book->ExtNames.Items(nameIndex - 1)->GetName();
}

// Entries are changed in place and not removed, because formulas hold their positions. After sheet
// 1 is deleted, an entry for sheet 1 holds 0xFFFF, which decodes to a #REF text, and an entry for
// sheet 3 now holds 2.
void TExternalNames::SheetDeleted(int32_t index) {
    const auto shift = [&](std::uint16_t& field) {
        if (field == index) {
            // The limit of 0xF000 keeps the special values 0xFFFE and 0xFFFF from being counted
            // down like sheet indexes.
            field = 0xFFFF;
        } else if (field > index && field < 0xF000) {
            --field;
        }
    };
    for (int32_t i = 0; i < ExtSheets.Count(); ++i) {
        TXTI& entry = ExtSheets.Items(i);
        const TSupBook* book = SupBookOf(entry);
        if (!book || !book->IsInternal() || entry.First < index) continue;
        shift(entry.First);
        shift(entry.Last);
    }
}

void TExternalNames::SheetInserted(int32_t index) {
    for (int32_t i = 0; i < ExtSheets.Count(); ++i) {
        TXTI& entry = ExtSheets.Items(i);
        const TSupBook* book = SupBookOf(entry);
        // index is the position the new sheet takes, so the sheet that was there moves up as well.
        // Entries of other workbooks are left alone, as their indexes count different sheets.
        if (!book || !book->IsInternal() || entry.First < index) continue;
        if (entry.First < 0xF000) ++entry.First;
        if (entry.Last >= index && entry.Last < 0xF000) ++entry.Last;
    }
}

void TExternalNames::SetInternalSheetCount(int32_t count) {
    for (int32_t i = 0; i < SupBooks.Count(); ++i) {
        if (SupBooks.Items(i)->IsInternal()) SupBooks.Items(i)->SheetCount = static_cast<std::uint16_t>(count);
    }
}

void TExternalNames::Clear() {
    ExtSheets.Clear();
    SupBooks.Clear();
    Folder.clear();
}

// The SUPBOOKs go first and EXTERNSHEET after them, as its entries refer to them by their order in
// the stream. Without entries no EXTERNSHEET record is written.
void TExternalNames::Write(TXLSStream& stream) const {
    for (int32_t i = 0; i < SupBooks.Count(); ++i) SupBooks.Items(i)->Write(stream);
    if (ExtSheets.Count() == 0) return;
    TDataWriter w;
    w.Word(static_cast<std::uint16_t>(ExtSheets.Count()));
    for (int32_t i = 0; i < ExtSheets.Count(); ++i) {
        const TXTI& entry = ExtSheets.Items(i);
        w.Word(static_cast<std::uint16_t>(entry.SupBook)).Word(entry.First).Word(entry.Last);
    }
    w.WriteTo(stream, IdExternSheet);
}

// ---- internal names ----

void TInternalName::SetName(std::string_view text) {
    bool builtIn = false;
    // The prefix marks a built-in name and is not stored; "_xlnm.Print_Area" is kept as
    // "Print_Area" with the flag set.
    if (text.substr(0, 6) == "_xlnm.") {
        text.remove_prefix(6);
        builtIn = true;
    }
    if (text.empty()) throw Exception("Name is empty");
    // While the owner is loading, names are neither checked for duplicates nor sorted, so they
    // keep the order in which they were added. Otherwise the check comes before anything is
    // changed, so a refused name leaves the old one in place.
    if (Owner && !Owner->Loading) {
        for (int32_t i = 0; i < Owner->Count(); ++i) {
            const TInternalName* other = Owner->Items(i);
            if (other != this && SameText(RawText(other->RawName), text)) {
                throw Exception("There is allready an area named " + std::string(text));
            }
        }
    }
    if (builtIn) Flags |= 0x01;
    RawName = WideRaw(text);
    // Sorting can move this and other names, so positions taken earlier no longer hold. Pointers
    // to the names stay valid, because the list holds them through unique_ptr.
    if (Owner && !Owner->Loading) Owner->Sort();
}

std::string TInternalName::GetName() const {
    return IsBuiltIn() ? std::string() : RawText(RawName);
}

int32_t TInternalName::BuiltInCode() const {
    if (RawName.size() == 1 && static_cast<std::uint8_t>(RawName[0]) < 8) return static_cast<std::uint8_t>(RawName[0]);
    return 14;
}

void TInternalName::SetHidden(bool hidden) {
    Flags = static_cast<std::uint16_t>(hidden ? Flags | 0x08 : Flags & ~0x08);
}

TInternalName* TInternalNames::Add(std::string_view name) {
    // The name joins the list before it gets its text, since SetName ends by sorting the owner's
    // list and the new entry has to take part.
    items_.push_back(std::make_unique<TInternalName>(this));
    TInternalName* added = items_.back().get();
    try {
        added->SetName(name);
    } catch (...) {
        // The entry is searched by pointer rather than taken from the end, since SetName may
        // already have sorted it elsewhere.
        items_.erase(std::find_if(items_.begin(), items_.end(), [&](const auto& p) { return p.get() == added; }));
        throw;
    }
    return added;
}

void TInternalNames::Delete(int32_t index) {
    // Called only for its range check, which throws before erase can be given an invalid position.
    Items(index);
    items_.erase(items_.begin() + index);
    // Raised after the erase, so a handler sees the list without the name. It gets -1 whichever
    // name was removed.
    if (OnNameDeleted) OnNameDeleted(-1);
}

void TInternalNames::DeleteBuiltIn(int32_t code, int32_t sheet) {
    for (int32_t i = 0; i < Count(); ++i) {
        const TInternalName* name = Items(i);
        if (name->IsBuiltIn() && name->BuiltInCode() == code && name->SheetIndex == sheet) {
            Delete(i);
            return;
        }
    }
}

int32_t TInternalNames::FindBuiltIn(int32_t code, int32_t sheet) const {
    for (int32_t i = 0; i < Count(); ++i) {
        const TInternalName* name = Items(i);
        if (name->IsBuiltIn() && name->BuiltInCode() == code && name->SheetIndex == sheet + 1) return i;
    }
    return -1;
}

// Returns the first match as a 0-based position, or -1. The position is good only until the list
// is next sorted or shortened.
int32_t TInternalNames::IndexOf(std::string_view text) const {
    const std::string key = FoldCase(text);
    for (int32_t i = 0; i < Count(); ++i) {
        if (FoldCase(Items(i)->GetName()) == key) return i;
    }
    return -1;
}

TInternalName* TInternalNames::Items(int32_t index) const {
    if (static_cast<std::uint32_t>(index) >= items_.size()) throw EListError(index);
    return items_[static_cast<std::size_t>(index)].get();
}

void TInternalNames::Sort() {
    // Compares the raw names, as GetName returns an empty text for built-in ones and would leave
    // them all equal. Names that compare equal keep their order.
    std::stable_sort(items_.begin(), items_.end(), [](const auto& a, const auto& b) {
        return CompareText(RawText(a->RawName), RawText(b->RawName)) < 0;
    });
}

// ---- NAME records ----

namespace {

std::uint8_t BuiltInCodeOf(const TXssDefinedName& name) {
    // Without a known kind the code read from a file is passed through. The table has eight
    // entries, so a new kind needs one here too.
    if (name.BuiltIn == bnNone) return name.RawBuiltIn;
    static constexpr std::uint8_t codes[8] = {0x00, 0x03, 0x04, 0x05, 0x06, 0x07, 0x0C, 0x0D};
    return codes[name.BuiltIn];
}

// Writes one NAME record. The first byte of PtgsData selects the formula's source: 0xFF means that
// finished bytes follow, 0xFE that bytes with a counted tail follow, and any other value that an
// area token is built from the Ref fields. Empty data gives a name without a formula.
void WriteName(TXLSStream& stream, const TExternalNames& tables, const TXssDefinedName& name) {
    const bool builtIn = name.BuiltIn != bnNone || name.RawBuiltIn != 0;
    // The expression and what follows it (array constants).
    std::vector<std::uint8_t> formula;
    // Size of the tokens alone. The array constants behind them are written too, but the record
    // does not count them here.
    std::size_t cce = 0;
    const std::vector<std::uint8_t>& ptgs = name.PtgsData;
    if (!ptgs.empty() && ptgs[0] == 0xFF) {
        formula.assign(ptgs.begin() + 1, ptgs.end());
        cce = formula.size();
    } else if (!ptgs.empty() && ptgs[0] == 0xFE) {
        if (ptgs.size() < 3) throw Exception("Invalid formula of name " + name.name);
        // The two bytes after 0xFE give the size of the tail, low byte first. With FE 03 00 and 10
        // more bytes, all 10 are written and cce is 7.
        const std::size_t extra = static_cast<std::size_t>(ptgs[1] | ptgs[2] << 8);
        if (3 + extra > ptgs.size()) throw Exception("Invalid formula of name " + name.name);
        formula.assign(ptgs.begin() + 3, ptgs.end());
        cce = formula.size() - extra;
    } else if (!ptgs.empty()) {
        TDataWriter area;
        if (name.RefKind == 1 || name.RefKind == 2) {
            // RefSheet is a sheet index for these kinds and must be turned into an EXTERNSHEET
            // position. The entry has to exist already, as this search adds none; 0xFFFF is
            // written when it is not found.
            const int32_t ext = tables.FindInternalExtSheet(name.RefSheet);
            area.Byte(0x3B).Word(static_cast<std::uint16_t>(ext < 0 ? 0xFFFF : ext));
            area.Word(static_cast<std::uint16_t>(name.RefArea.Row1)).Word(static_cast<std::uint16_t>(name.RefArea.Row2));
            area.Word(static_cast<std::uint16_t>(name.RefArea.Col1 & 0x7FFF))
                .Word(static_cast<std::uint16_t>(name.RefArea.Col2 & 0x7FFF));
        } else {
            area.Byte(0x3B).Word(static_cast<std::uint16_t>(name.RefSheet)).Word(0).Word(0).Word(0).Word(0);
        }
        formula = area.data;
        cce = formula.size();
    }
    const std::u16string chars = XLSUtils::Utf8ToUtf16(name.name);
    const std::string* texts[4] = {&name.customMenu, &name.description, &name.help, &name.statusBar};
    std::u16string textChars[4];
    for (int i = 0; i < 4; ++i) {
        textChars[i] = XLSUtils::Utf8ToUtf16(*texts[i]);
        // Each length is stored in one byte. Cutting the text itself, and not just the count,
        // keeps the count equal to the characters written.
        if (textChars[i].size() > 255) textChars[i].resize(255);
    }
    std::uint16_t grbit = 0;
    if (name.hidden) grbit |= 0x0001;
    if (name.function) grbit |= 0x0002;
    if (name.vbProcedure) grbit |= 0x0004;
    if (builtIn) grbit |= 0x0020;
    // The function group sits above the flag bits: group 2 adds 0x0080.
    grbit = static_cast<std::uint16_t>(grbit | (name.functionGroupId << 6));
    TDataWriter w;
    w.Word(grbit).Byte(0).Byte(static_cast<std::uint8_t>(builtIn ? 1 : std::min<std::size_t>(chars.size(), 255)));
    // Adding 1 makes 0 stand for a name of the whole workbook, whose localSheetId is -1, and 1 for
    // the first sheet.
    w.Word(static_cast<std::uint16_t>(cce)).Word(0).Word(static_cast<std::uint16_t>(name.localSheetId + 1));
    // The four lengths come ahead of the name, while the texts follow the formula. Both loops must
    // keep the same order for lengths and texts to match.
    for (const auto& text : textChars) w.Byte(static_cast<std::uint8_t>(text.size()));
    if (builtIn) {
        // A built-in name is written as one single-byte character, its code, which is why the
        // count above is 1.
        w.Byte(0).Byte(BuiltInCodeOf(name));
    } else {
        w.Raw(WideRaw(std::u16string_view(chars).substr(0, 255)));
    }
    w.Bytes(formula.data(), formula.size());
    for (const auto& text : textChars) {
        if (!text.empty()) w.Raw(WideRaw(text));
    }
    w.WriteTo(stream, IdName);
}

}  // namespace

// Writes all defined names, and first the reference tables if there are none yet. namesWritten is
// set to true only when the tables were written here; otherwise it keeps the caller's value.
void WriteBIFFNames(TXLSStream& stream, TExternalNames& externalNames, const TXssDefinedNames& names,
                    int32_t sheetCount, bool& namesWritten) {
    if (names.Count() == 0) return;
    if (!externalNames.HasSupBooks()) {
        namesWritten = true;
        auto book = std::make_unique<TSupBook>();
        book->SheetCount = static_cast<std::uint16_t>(sheetCount);
        book->Marker = TSupBook::Internal;
        externalNames.SupBooks.Add(std::move(book));
        if (!externalNames.HasExtSheets()) {
            for (int32_t i = 0; i < sheetCount; ++i) {
                // One entry per sheet, in sheet order, so that WriteName finds a position for each
                // sheet. They point to SUPBOOK 0, the one just added to the empty list.
                externalNames.ExtSheets.Add(0, static_cast<std::uint16_t>(i), static_cast<std::uint16_t>(i));
            }
        }
        externalNames.Write(stream);
    }
    for (int32_t i = 0; i < names.Count(); ++i) WriteName(stream, externalNames, *names.GetItems(i));
}

}  // namespace qm
