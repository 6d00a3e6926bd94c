#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The workbook-level tables that BIFF8 formulas reach other sheets, other
// workbooks and names through: SUPBOOK (with its EXTERNNAME and XCT/CRN
// records), EXTERNSHEET, and the NAME records written from the model.
namespace qm {

class TXLSStream;
class TXssDefinedNames;

// One EXTERNSHEET entry (XTI).
struct TXTI {
    std::uint32_t SupBook = 0;
    std::uint16_t First = 0;
    std::uint16_t Last = 0;  // 0xFFFF: a deleted sheet
    bool operator==(const TXTI&) const = default;
};

class TExtSheetList {
public:
    int32_t Add(std::uint32_t supBook, std::uint16_t first, std::uint16_t last);
    int32_t Count() const { return static_cast<int32_t>(items_.size()); }
    TXTI& Items(int32_t index);
    const TXTI& Items(int32_t index) const;
    void Clear() { items_.clear(); }

private:
    std::vector<TXTI> items_;
};

struct TCRN {
    std::uint8_t FirstCol = 0;
    std::uint8_t LastCol = 0;
    std::uint16_t Row = 0;
    std::vector<std::uint8_t> Values;
};

using TCRNList = std::vector<TCRN>;

struct TSupBookSheet {
    std::string RawName;  // option byte, then the characters
    TCRNList CRNs;
};

class TExtName {
public:
    virtual ~TExtName() = default;
    virtual void Write(TXLSStream& stream) const = 0;
    // 0 name, 1 DDE, 2 OLE.
    virtual int32_t Kind() const = 0;
    std::string GetName() const;
    std::uint16_t Options = 0;
    std::string RawName;  // option byte, then the characters
};

class TExtNameName : public TExtName {
public:
    void Write(TXLSStream& stream) const override;
    int32_t Kind() const override { return 0; }
    std::vector<std::uint8_t> Formula;
};

class TExtNameDDE : public TExtName {
public:
    void Write(TXLSStream& stream) const override;
    int32_t Kind() const override { return 1; }
};

class TExtNameOLE : public TExtName {
public:
    void Write(TXLSStream& stream) const override;
    int32_t Kind() const override { return 2; }
};

class TExtNameList {
public:
    // "Record data is too short" when a length runs past the data.
    TExtName* AddFromRecord(const std::uint8_t* data, int32_t length);
    int32_t Count() const { return static_cast<int32_t>(items_.size()); }
    TExtName* Items(int32_t index) const;
    void Clear() { items_.clear(); }

private:
    std::vector<std::unique_ptr<TExtName>> items_;
};

class TSupBook {
public:
    static constexpr std::uint16_t Internal = 0x0401, AddIn = 0x3A01;

    bool IsInternal() const { return Marker == Internal; }
    // The path as formula text writes it before a sheet name: 'C:\data\[Book.xls]'.
    std::string PathText() const;
    // The path as a file name: C:\data\Book.xls.
    std::string FileText() const;
    std::string SheetName(int32_t index) const;
    void Write(TXLSStream& stream) const;

    std::uint16_t SheetCount = 0;
    std::uint16_t Marker = 0;  // Internal, AddIn, or 0 for another workbook
    std::string EncodedPath;   // option byte, then the characters; empty for Internal and AddIn
    std::vector<std::unique_ptr<TSupBookSheet>> Sheets;
    TExtNameList ExtNames;

private:
    std::string DecodePath(bool asFile) const;
};

class TSupBookList {
public:
    TSupBook* Add(std::unique_ptr<TSupBook> supBook);
    // A SUPBOOK of another workbook with one sheet.
    TSupBook* AddExternal(std::string_view folder, std::string_view file, std::string_view sheet);
    static std::unique_ptr<TSupBook> MakeExternal(std::string_view folder, std::string_view file, std::string_view sheet);
    int32_t Count() const { return static_cast<int32_t>(items_.size()); }
    TSupBook* Items(int32_t index) const;
    TSupBook* Last() const { return items_.empty() ? nullptr : items_.back().get(); }
    void Clear() { items_.clear(); }

private:
    std::vector<std::unique_ptr<TSupBook>> items_;
};

class TExternalNames {
public:
    // ---- reading: "Record data is too short" when a count or length runs past the data ----
    void AddSupBook(const std::uint8_t* data, int32_t length);
    void AddExternName(const std::uint8_t* data, int32_t length);
    void AddCRN(int32_t sheetIndex, const std::uint8_t* data, int32_t length);
    void AddExternSheets(const std::uint8_t* data, int32_t length);

    // ---- formulas ----
    // The entry of exactly that sheet of this workbook, added when missing.
    int32_t GetInternalExtSheet(int32_t sheetIndex, int32_t sheetCount);
    int32_t FindInternalExtSheet(int32_t sheetIndex) const;
    // -1 when the entry's SUPBOOK is not this workbook.
    int32_t InternalSheetOf(int32_t extSheet) const;
    // True when first and last are the same sheet.
    bool GetSheetRange(int32_t extSheet, int32_t& first, int32_t& last) const;
    bool FindExternName(std::string_view folder, std::string_view file, std::string_view name, int32_t& extSheet,
                        int32_t& nameIndex) const;
    bool FindExternSheet(std::string_view folder, std::string_view file, std::string_view sheet, int32_t& extSheet,
                         int32_t& sheetIndex) const;
    // True when the sheet was there before.
    bool AddExternSheet(std::string_view folder, std::string_view file, std::string_view sheet, int32_t& extSheet,
                        int32_t& supBook);
    // A sheet reference (nameIndex below 0) or an external name (1-based).
    std::string RefText(int32_t extSheet, int32_t nameIndex) const;

    // ---- maintenance ----
    void SheetDeleted(int32_t index);
    void SheetInserted(int32_t index);
    void SetInternalSheetCount(int32_t count);
    void Clear();
    bool HasExtSheets() const { return ExtSheets.Count() > 0; }
    bool HasSupBooks() const { return SupBooks.Count() > 0; }

    void Write(TXLSStream& stream) const;

    TExtSheetList ExtSheets;
    TSupBookList SupBooks;
    std::string Folder;  // of the file last read

private:
    const TSupBook* SupBookOf(const TXTI& entry) const;
};

class TInternalNames;

class TInternalName {
public:
    explicit TInternalName(TInternalNames* owner) : Owner(owner) {}
    // "_xlnm." names become built-in; "Name is empty"; unless loading, a
    // duplicate raises "There is allready an area named <name>".
    void SetName(std::string_view text);
    std::string GetName() const;
    int32_t BuiltInCode() const;
    bool IsBuiltIn() const { return (Flags & 0x01) != 0; }
    void SetHidden(bool hidden);

    TInternalNames* Owner;
    std::string RawName;  // 0x01 and UTF-16, or one 8-bit built-in code
    std::uint16_t Flags = 0;  // 0x01 built-in, 0x08 hidden
    std::uint16_t SheetIndex = 0;  // 0 workbook-level, else sheet + 1
    std::vector<std::uint8_t> Formula;
};

class TInternalNames {
public:
    TInternalName* Add(std::string_view name);
    void Delete(int32_t index);
    void DeleteBuiltIn(int32_t code, int32_t sheet);
    int32_t FindBuiltIn(int32_t code, int32_t sheet) const;
    int32_t IndexOf(std::string_view text) const;
    int32_t Count() const { return static_cast<int32_t>(items_.size()); }
    TInternalName* Items(int32_t index) const;
    void Sort();

    // Told with -1 when a name was deleted.
    std::function<void(int32_t)> OnNameDeleted;
    bool Loading = true;

private:
    std::vector<std::unique_ptr<TInternalName>> items_;
};

// The NAME group of the BIFF8 writer: an internal SUPBOOK and EXTERNSHEET
// first when the workbook has names and no SUPBOOK, then one NAME per
// defined name. namesWritten is set when the SUPBOOK was written here.
void WriteBIFFNames(TXLSStream& stream, TExternalNames& externalNames, const TXssDefinedNames& names,
                    int32_t sheetCount, bool& namesWritten);

}  // namespace qm
