/*
 * Checks how BIFF records are stored, read and written, by feeding raw byte arrays to the record
 * storages and name tables and comparing the resulting ids, bytes and exception texts. Written
 * output lands in a memory stream, is cut back into records by a small parser, and is then
 * compared with expected bytes or read into a second set of tables. Within a test the steps build
 * on one another: storages and tables carry their state from one expectation to the next, so
 * moving a call changes the indexes and counts that later lines expect.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "excel/model/BIFF_Names.h"
#include "excel/model/BIFF_Stream.h"
#include "excel/model/XLSClassFactory.h"
#include "excel/model/XssDataWorkbook.h"
#include "excel/xls/BIFF_RecordStorage.h"
#include "tests/excel/model/ModelTestUtil.h"

using namespace qm;
using qm::test::What;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Reduces a storage to its ids in storage order, so one vector comparison checks both which
// records exist and where they sit.
std::vector<std::uint16_t> Ids(TBaseRecordStorage& storage) {
    std::vector<std::uint16_t> ids;
    for (int32_t i = 0; i < storage.Count(); ++i) ids.push_back(storage.Item(i)->Id);
    return ids;
}

struct TRecord {
    std::uint16_t Id;
    Bytes Data;
};

// Every record of a written stream, pieces as they are.
std::vector<TRecord> Records(TMemoryStream& target) {
    std::vector<TRecord> out;
    const std::uint8_t* p = target.Memory();
    std::size_t at = 0;
    // A record is an id word and a length word, low byte first, then the data. Writing the test as
    // a sum avoids the unsigned wrap that subtracting 4 from an empty stream's size would cause.
    while (at + 4 <= static_cast<std::size_t>(target.GetSize())) {
        const std::uint16_t id = static_cast<std::uint16_t>(p[at] | p[at + 1] << 8);
        const std::uint16_t length = static_cast<std::uint16_t>(p[at + 2] | p[at + 3] << 8);
        out.push_back({id, Bytes(p + at + 4, p + at + 4 + length)});
        // The length excludes the header, so a record with 18 data bytes moves the position on by
        // 22.
        at += 4 + length;
    }
    return out;
}

// A stream writing plain records into memory.
struct Writer {
    // Declared before the stream because the stream keeps its address: members are destroyed in
    // reverse order, so the target outlives its user.
    TMemoryStream target;
    TXLSStream stream;
    Writer() {
        stream.TargetStream = &target;
        stream.CreateWrite("", xvExcel40);
    }
};

// Reads a little-endian word; at() throws std::out_of_range when the record is too short, so a
// truncated record fails the test instead of reading past its end.
std::uint16_t Word(const Bytes& b, std::size_t at) {
    return static_cast<std::uint16_t>(b.at(at) | b.at(at + 1) << 8);
}

// Builds string data as a flag byte of 1 followed by UTF-16 units, low byte first: "AB" becomes 1,
// 0x41, 0, 0x42, 0.
Bytes Wide(const std::u16string& s) {
    Bytes b{1};
    for (char16_t c : s) {
        b.push_back(static_cast<std::uint8_t>(c));
        b.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    return b;
}

}  // namespace

TEST(BiffRecordStorage, DefaultsArePlacedInOrder) {
    TRecordStorageGlobals globals;
    EXPECT_EQ(globals.Count(), 0);
    const Bytes window1(18, 7);
    // One put into an empty storage also brings in the ten defaults that precede this id, which is
    // why the record lands at index 10.
    globals.PutRecord(0x003D, 18, window1.data());
    EXPECT_EQ(Ids(globals), (std::vector<std::uint16_t>{0x0809, 0x005C, 0x0042, 0x0161, 0x013D, 0x009C, 0x0019,
                                                        0x0012, 0x0013, 0x01AF, 0x003D}));
    EXPECT_EQ(globals.WINDOW1(), globals.Item(10)->Data.data());  // the pointer follows the record
    EXPECT_EQ(globals.BOF(), globals.Item(0)->Data.data());
    const Bytes again(18, 9);
    // An id that is already stored is overwritten at its own index; nothing is appended.
    globals.PutRecord(0x003D, 18, again.data());
    EXPECT_EQ(globals.Item(10)->Data, again);
    // A default fixes the size of its record. The refused put must leave the earlier 18 bytes in
    // place, as the next line checks.
    EXPECT_EQ(What([&] { globals.PutRecord(0x003D, 20, nullptr); }), "Size missmatch on default record 003D");
    EXPECT_EQ(globals.Item(10)->Data, again);
    globals.PutMarker(0x8101);  // not a globals marker: ignored
    // An id without a default is dropped silently, so the count stays at 11 after both this call
    // and the marker above.
    globals.PutRecord(0x1234, 0, nullptr);
    EXPECT_EQ(globals.Count(), 11);
    // This id closes the list: the 13 defaults still missing before it are filled in, and with the
    // record itself the count goes from 11 to 25.
    globals.PutRecord(0x000A, 0, nullptr);
    EXPECT_EQ(globals.Count(), 25);
    EXPECT_EQ(Ids(globals).back(), 0x000A);
    // Markers occupy a slot of their own, so they count towards Count and shift the index of
    // whatever follows them.
    EXPECT_EQ(globals.Find(0x8003), 21);
    EXPECT_EQ(What([&] { globals.PutRecord(0x00DA, 4, nullptr); }), "Size missmatch on default record 00DA");
    EXPECT_EQ(What([&] { globals.PutDefault(0x00DB, 2, nullptr); }), "Excpected default record 00DB not found.");

    // WRITEACCESS: empty user, blanks, the build number.
    globals.SetDefaults();
    const Bytes& access = globals.Pointer(0x005C)->Data;
    EXPECT_EQ(access.size(), 112u);
    EXPECT_EQ(Word(access, 0), 0);
    EXPECT_EQ(access[2], 1);
    EXPECT_EQ(access[106], 0x20);
    // The explicit length of 5 keeps the closing zero in the comparison. Offsets 107 to 111 are
    // the last five of the 112 bytes, directly after the blanks.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&access[107]), 5), std::string("5246\0", 5));
    EXPECT_EQ(Word(globals.Pointer(0x0042)->Data, 0), 1200);
}

TEST(BiffRecordStorage, SheetStorageDefaultsAndAccessors) {
    TRecordStorageSheet sheet;
    // The byte vector is a temporary that dies with this statement, so the storage has to hold its
    // own copy for the data comparison below to succeed.
    sheet.PutRecord(0x0209, 16, Bytes(16, 1).data());  // a BIFF3 BOF counts as BOF
    ASSERT_EQ(sheet.Count(), 1);
    EXPECT_EQ(sheet.Item(0)->Id, 0x0809);
    EXPECT_EQ(sheet.Item(0)->Data, Bytes(16, 1));

    TRecordStorageSheet fresh;
    fresh.CopyDefaults();
    EXPECT_EQ(fresh.Count(), 27);
    int32_t data = 0;
    for (int32_t i = 0; i < fresh.Count(); ++i) data += fresh.Item(i)->Length();
    // Each record adds a four-byte header to its data, so 27 records contribute 108 bytes beyond
    // the sum of their lengths.
    EXPECT_EQ(fresh.TotalSize(), 4 * 27 + data);
    EXPECT_EQ(Ids(fresh), Ids(fresh.Defaults()));
    EXPECT_DOUBLE_EQ(fresh.DELTA(), 0.001);
    EXPECT_EQ(fresh.GetWSBOOL(), 0x04C1);
    EXPECT_EQ(fresh.GetDEFCOLWIDTH(), 8);
    fresh.SetDEFCOLWIDTH(12);
    // The new width is looked up in the default record, not through the getter, to show that the
    // setter reaches the defaults behind the storage.
    EXPECT_EQ(fresh.Defaults().Item(fresh.Defaults().Find(0x0055))->GetWord(0), 12);
    double margin = 0;
    // The margin lies in the record as eight raw bytes; memcpy avoids reading them through a
    // double pointer, which alignment and aliasing rules do not allow.
    std::memcpy(&margin, fresh.SETUP() + 16, 8);
    EXPECT_DOUBLE_EQ(margin, 0.5);
    EXPECT_EQ(fresh.WINDOW2()[0], 0xB6);

    // Written as they stand, header and data.
    Writer w;
    fresh.WriteAll(w.stream);
    const auto records = Records(w.target);
    ASSERT_EQ(records.size(), 27u);
    EXPECT_EQ(records[5].Id, 0x0010);
    // TotalSize must equal the number of bytes WriteAll emits, headers included.
    EXPECT_EQ(w.target.GetSize(), fresh.TotalSize());

    TBIFFRecordList list;
    TBaseRecordStorage::AddRecord(list, 0x00EC, 3, "abc");
    // Replacement data may differ in length from the old: the record shrinks from three bytes to
    // two.
    TBaseRecordStorage::ReplaceData(list, 0, 2, "xy");
    EXPECT_EQ(list[0]->Data, (Bytes{'x', 'y'}));
}

TEST(BiffNames, InternalReferencesAndSheetChanges) {
    TExternalNames names;
    // On empty tables this lookup creates what it needs, the internal SUPBOOK and an entry running
    // from sheet 2 to sheet 2, and returns the entry's index. The repeated call below finds that
    // entry and adds nothing.
    EXPECT_EQ(names.GetInternalExtSheet(2, 5), 0);
    ASSERT_EQ(names.SupBooks.Count(), 1);
    EXPECT_TRUE(names.SupBooks.Items(0)->IsInternal());
    EXPECT_EQ(names.ExtSheets.Items(0), (TXTI{0, 2, 2}));
    EXPECT_EQ(names.GetInternalExtSheet(2, 5), 0);
    EXPECT_EQ(names.SupBooks.Count(), 1);

    // A range entry is no answer for one sheet.
    TExternalNames read;
    const Bytes supBook = {5, 0, 0x01, 0x04};
    // The data is a sheet count of 5 followed by the bytes 01 04, which mark the SUPBOOK as
    // internal.
    read.AddSupBook(supBook.data(), 4);
    const Bytes externSheet = {2, 0, 0, 0, 1, 0, 3, 0, 0, 0, 4, 0, 4, 0};
    // After the count of 2 come entries of three words: SUPBOOK index, first sheet, last sheet.
    // They read as {0, 1, 3} and {0, 4, 4}, in 2 + 2 * 6 = 14 bytes.
    read.AddExternSheets(externSheet.data(), static_cast<int32_t>(externSheet.size()));
    EXPECT_EQ(read.FindInternalExtSheet(2), -1);
    // Sheet 2 lies inside the range 1 to 3, but only an entry for exactly that sheet will do, so
    // {0, 2, 2} is appended at index 2.
    EXPECT_EQ(read.GetInternalExtSheet(2, 5), 2);
    EXPECT_EQ(read.SupBooks.Count(), 1);  // the internal SUPBOOK is reused
    EXPECT_EQ(read.InternalSheetOf(1), 4);

    // Entries keep their index because formulas refer to them by it. The entry for the deleted
    // sheet itself becomes 0xFFFF, and the one for sheet 4 moves down to 3.
    read.SheetDeleted(2);
    EXPECT_EQ(read.ExtSheets.Items(2), (TXTI{0, 0xFFFF, 0xFFFF}));
    EXPECT_EQ(read.ExtSheets.Items(1), (TXTI{0, 3, 3}));
    EXPECT_EQ(read.ExtSheets.Items(0), (TXTI{0, 1, 3}));  // first sheet below: left alone
    // Inserting at 0 moves sheet 3 up to 4, but 0xFFFF marks a deleted sheet and must not be
    // counted up like an index.
    read.SheetInserted(0);
    EXPECT_EQ(read.ExtSheets.Items(1), (TXTI{0, 4, 4}));
    EXPECT_EQ(read.ExtSheets.Items(2), (TXTI{0, 0xFFFF, 0xFFFF}));
    read.SetInternalSheetCount(9);
    EXPECT_EQ(read.SupBooks.Items(0)->SheetCount, 9);
}

TEST(BiffNames, ExternalWorkbooksNamesAndCachedCells) {
    TExternalNames names;
    EXPECT_EQ(What([&] { names.AddCRN(0, Bytes(6).data(), 6); }), "No SUPBOOK for CRN");
    int32_t ext = -1, book = -1;
    EXPECT_FALSE(names.AddExternSheet("C:\\data\\", "Book.xls", "Sheet1", ext, book));
    EXPECT_EQ(ext, 0);
    EXPECT_EQ(book, 0);
    // The result tells whether the sheet was already known: false for the first call, true here.
    // Matching ignores case and a missing trailing backslash, so no second SUPBOOK appears.
    EXPECT_TRUE(names.AddExternSheet("C:\\data", "BOOK.XLS", "sheet1", ext, book));
    EXPECT_EQ(names.SupBooks.Count(), 1);
    EXPECT_EQ(names.RefText(0, -1), "'C:\\data\\[Book.xls]Sheet1'!");
    int32_t sheet = -1;
    EXPECT_TRUE(names.FindExternSheet("C:\\data\\", "book.xls", "SHEET1", ext, sheet));
    EXPECT_EQ(sheet, 0);
    EXPECT_FALSE(names.FindExternSheet("C:\\data\\", "other.xls", "Sheet1", ext, sheet));

    // An EXTERNNAME and CRNs go to the last SUPBOOK.
    Bytes externName = {0, 0, 0, 0, 0, 0, 4, 0, 'R', 'a', 't', 'e', 3, 0, 0x1C, 0x17, 0};
    // Offset 6 holds the name length 4, the characters start at offset 8, and a word gives the 3
    // expression bytes that end the record: 8 + 4 + 2 + 3 = 17.
    names.AddExternName(externName.data(), static_cast<int32_t>(externName.size()));
    int32_t nameIndex = 0;
    EXPECT_TRUE(names.FindExternName("C:\\data\\", "Book.xls", "RATE", ext, nameIndex));
    EXPECT_EQ(nameIndex, 1);
    // Name indexes start at 1, and -1 asks for the sheet instead. The name form leaves out both
    // the sheet and the quotes.
    EXPECT_EQ(names.RefText(0, 1), "C:\\data\\[Book.xls]Rate");
    const Bytes crn = {1, 0, 5, 0, 1, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F};
    names.AddCRN(0, crn.data(), static_cast<int32_t>(crn.size()));
    // The book has one sheet, so index 1 is the first one out of range.
    EXPECT_EQ(What([&] { names.AddCRN(1, crn.data(), 13); }), "Invalid SUPBOOK Sheet Index");
    EXPECT_EQ(What([&] { names.AddCRN(0, crn.data(), 3); }), "Record data is too short");

    // Written back and read again: the same tables.
    Writer w;
    // Names and cached cells carry no book index and attach to the last SUPBOOK read, so they have
    // to follow their own SUPBOOK; EXTERNSHEET comes last.
    names.Write(w.stream);
    const auto records = Records(w.target);
    std::vector<std::uint16_t> ids;
    for (const auto& r : records) ids.push_back(r.Id);
    EXPECT_EQ(ids, (std::vector<std::uint16_t>{0x01AE, 0x0023, 0x0059, 0x005A, 0x0017}));
    EXPECT_EQ(records[1].Data, externName);
    EXPECT_EQ(records[3].Data, crn);
    TExternalNames back;
    back.AddSupBook(records[0].Data.data(), static_cast<int32_t>(records[0].Data.size()));
    back.AddExternName(records[1].Data.data(), static_cast<int32_t>(records[1].Data.size()));
    back.AddExternSheets(records[4].Data.data(), static_cast<int32_t>(records[4].Data.size()));
    EXPECT_EQ(back.RefText(0, -1), "'C:\\data\\[Book.xls]Sheet1'!");
    EXPECT_EQ(back.SupBooks.Items(0)->FileText(), "C:\\data\\Book.xls");

    // Counts that run past the record are refused, the tables unchanged.
    const std::vector<Bytes> shortSupBooks = {{1}, {1, 0, 9, 0, 1, 'a'}, {1, 0, 1, 0, 0, 'a', 5, 0, 0, 'x'}};
    // The first case is too short for the sheet count, the second claims 9 path characters, and
    // the third has a whole path but a sheet name claiming 5 characters with one present.
    for (const Bytes& data : shortSupBooks) {
        EXPECT_EQ(What([&] { back.AddSupBook(data.data(), static_cast<int32_t>(data.size())); }),
                  "Record data is too short");
    }
    EXPECT_EQ(back.SupBooks.Count(), 1);
    const Bytes shortSheets = {3, 0, 0, 0, 0, 0, 0, 0};
    // Three entries need 2 + 18 = 20 bytes. The 8 given would hold one whole entry, yet not even
    // that one may be added.
    EXPECT_EQ(What([&] { back.AddExternSheets(shortSheets.data(), 8); }), "Record data is too short");
    EXPECT_EQ(back.ExtSheets.Count(), 1);
    externName[6] = 40;  // name length beyond the data
    EXPECT_EQ(What([&] { back.AddExternName(externName.data(), static_cast<int32_t>(externName.size())); }),
              "Record data is too short");
}

TEST(BiffNames, PathTexts) {
    // Literals are split after a hex escape wherever the next character is a hex digit, since
    // "\x01C" would be read as one character, 0x1C. Code 1 followed by a letter gives a drive, 1
    // with @ a server, 3 a separator and 4 a parent step; 5 and 6 leave no text.
    const struct {
        std::u16string path;
        bool sheets;
        const char* pathText;
        const char* fileText;
    } cases[] = {
        {u"\x01" u"Cdata\x03" u"Book.xls", true, "C:\\data\\[Book.xls]", "C:\\data\\Book.xls"},
        {u"\x01" u"Ca\x03" u"b\x03" u"Book.xls", true, "C:\\a\\b\\[Book.xls]", "C:\\a\\b\\Book.xls"},
        {u"\x01@server\x03share\x03" u"B.xls", true, "\\\\server\\share\\[B.xls]", "\\\\server\\share\\B.xls"},
        {u"\x04\x03" u"B.xls", true, "..\\\\[B.xls]", "..\\\\B.xls"},
        {u"\x05\x06" u"B.xls", true, "B.xls", "B.xls"},
        {u"Book.xls", true, "Book.xls", "Book.xls"},
        {u"Excel\x03" u"Topic", false, "Excel|Topic!", "Excel\\Topic"},
    };
    for (const auto& c : cases) {
        TSupBook book;
        const Bytes raw = Wide(c.path);
        book.EncodedPath.assign(raw.begin(), raw.end());
        // A SUPBOOK without sheets is shown in the other form, with a bar between its two parts
        // and a closing exclamation mark.
        if (c.sheets) book.Sheets.push_back(std::make_unique<TSupBookSheet>());
        EXPECT_EQ(book.PathText(), c.pathText);
        EXPECT_EQ(book.FileText(), c.fileText);
    }
}

TEST(BiffNames, NameRecordsFromTheModel) {
    TXLSDefaultClassFactory factory;
    TXssDefinedNames defined(&factory);
    TXssDefinedName* area = defined.AddName("_xlnm.Print_Area", 0);
    area->RefKind = 2;
    area->RefSheet = 0;
    // The corners are given column first: 3 is the last column and 9 the last row, as the written
    // record confirms below.
    area->RefArea = XssUtils::SetArea(0, 0, 3, 9);
    area->SetPtgs(Bytes{0x01}.data(), 1);  // model tokens: written as a 3-D area
    TXssDefinedName* rate = defined.AddName("Rate", -1);
    rate->hidden = true;
    rate->description = "Tax";
    // The leading 0xFF belongs to the model only; the three bytes after it are written as the
    // expression.
    rate->SetPtgs(Bytes{0xFF, 0x1E, 0x05, 0x00}.data(), 4);
    TXssDefinedName* array = defined.AddName("Arr", 1);
    // After 0xFE comes a word with the size of the trailing constants, here 2. Of the seven bytes
    // left, 7 - 2 = 5 form the expression and AA BB are the constants.
    array->SetPtgs(Bytes{0xFE, 0x02, 0x00, 0x20, 0x00, 0x00, 0x00, 0x00, 0xAA, 0xBB}.data(), 10);
    defined.AddName("Empty", -1);

    TExternalNames tables;
    bool written = false;
    Writer w;
    WriteBIFFNames(w.stream, tables, defined, 3, written);
    EXPECT_TRUE(written);
    const auto records = Records(w.target);
    // One SUPBOOK, one EXTERNSHEET and four NAME records; the name without tokens gets a record
    // too.
    ASSERT_EQ(records.size(), 6u);
    EXPECT_EQ(records[0].Id, 0x01AE);
    EXPECT_EQ(records[0].Data, (Bytes{3, 0, 0x01, 0x04}));
    EXPECT_EQ(records[1].Id, 0x0017);
    EXPECT_EQ(Word(records[1].Data, 0), 3);
    // One six-byte entry for each of the three sheets, after the count word.
    EXPECT_EQ(records[1].Data.size(), 2u + 18u);

    const Bytes& printArea = records[2].Data;
    EXPECT_EQ(records[2].Id, 0x0018);
    EXPECT_EQ(Word(printArea, 0) & 0x0020, 0x0020);
    EXPECT_EQ(printArea[3], 1);           // cch
    // One token byte and five words: the EXTERNSHEET index, first and last row, first and last
    // column.
    EXPECT_EQ(Word(printArea, 4), 11);    // cce
    // Sheet numbers are stored from 1 and 0 means the whole workbook, so the model's 0, -1 and 1
    // become 1, 0 and 2.
    EXPECT_EQ(Word(printArea, 8), 1);     // itab
    EXPECT_EQ(printArea[14], 0);          // 8-bit built-in code
    EXPECT_EQ(printArea[15], 0x06);
    EXPECT_EQ(printArea[16], 0x3B);
    EXPECT_EQ(Word(printArea, 17), 0);    // the EXTERNSHEET entry of sheet 0
    EXPECT_EQ(Word(printArea, 21), 9);    // last row
    EXPECT_EQ(Word(printArea, 25), 3);    // last column
    EXPECT_EQ(printArea.size(), 14u + 2u + 11u);

    const Bytes& rateName = records[3].Data;
    EXPECT_EQ(Word(rateName, 0), 0x0001);
    EXPECT_EQ(Word(rateName, 4), 3);
    EXPECT_EQ(Word(rateName, 8), 0);
    EXPECT_EQ(rateName[11], 3);  // description length
    // Header, name, expression and description in that order. Both texts have a flag byte and two
    // bytes per character: 1 + 2 * 4 = 9 and 1 + 2 * 3 = 7.
    EXPECT_EQ(rateName.size(), 14u + 9u + 3u + 7u);

    const Bytes& arrayName = records[4].Data;
    EXPECT_EQ(Word(arrayName, 4), 5);  // the expression only; the constants follow it
    EXPECT_EQ(Word(arrayName, 8), 2);
    EXPECT_EQ(Bytes(arrayName.end() - 7, arrayName.end()), (Bytes{0x20, 0, 0, 0, 0, 0xAA, 0xBB}));

    EXPECT_EQ(Word(records[5].Data, 4), 0);  // no tokens: an empty expression

    // With a SUPBOOK already there, only the NAME records.
    Writer again;
    bool second = false;
    // The tables keep the SUPBOOK from the first call, so two of the six records are not repeated
    // and the flag reports that.
    WriteBIFFNames(again.stream, tables, defined, 3, second);
    EXPECT_FALSE(second);
    EXPECT_EQ(Records(again.target).size(), 4u);
}

TEST(BiffNames, InternalNames) {
    TInternalNames names;
    names.Add("Beta");
    names.Add("alpha");
    EXPECT_EQ(names.Items(0)->GetName(), "Beta");  // loading: no sort, no duplicate check
    names.Add("beta");
    // From here on each Add rejects duplicates regardless of case and sorts the list; the "beta"
    // accepted during loading stays.
    names.Loading = false;
    EXPECT_EQ(What([&] { names.Add("ALPHA"); }), "There is allready an area named ALPHA");
    EXPECT_EQ(What([&] { names.Add(""); }), "Name is empty");
    EXPECT_EQ(names.Count(), 3);
    names.Add("Gamma");
    EXPECT_EQ(names.Items(0)->GetName(), "alpha");
    // The order is now alpha, the two betas, Gamma.
    EXPECT_EQ(names.IndexOf("GAMMA"), 3);
    TInternalName* builtIn = names.Add("_xlnm.Print_Area");
    EXPECT_TRUE(builtIn->IsBuiltIn());
    EXPECT_EQ(builtIn->GetName(), "");
    int deleted = 0;
    // Summing makes the number of calls visible: no call would leave 0, and two calls with -1
    // would give -2.
    names.OnNameDeleted = [&](int32_t which) { deleted += which; };
    names.Delete(0);
    EXPECT_EQ(deleted, -1);

    TInternalName coded(&names);
    coded.RawName = std::string(1, '\x06');
    coded.Flags = 1;
    EXPECT_EQ(coded.BuiltInCode(), 6);
    // The code is not always the raw byte: 6 comes back unchanged, while 0x0D, which is 13, is
    // reported as 14.
    coded.RawName = std::string(1, '\x0D');
    EXPECT_EQ(coded.BuiltInCode(), 14);
}
