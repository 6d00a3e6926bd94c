#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "excel/book/XLSSheetData.h"
#include "excel/model/XLSClassFactory.h"
#include "excel/model/XLSFormula.h"
#include "excel/model/XssManager.h"

// The workbook component: the one object through which the program reads and writes workbook
// files. It picks the format by name and content and drives the BIFF layer or the OOXML reader.
namespace qm {

class TXLSBook;
class TXLSReadXLSX;

// Makes the component's own names and merged cells for the model; the rest are the model's
// plain holders.
class TXLSClassFactoryImpl : public TXLSClassFactory {
public:
    explicit TXLSClassFactoryImpl(TXLSBook& book) : Book(book) {}
    std::unique_ptr<TObject> CreateAClass(std::uint8_t kind, TObject* data) override;

    TXLSBook& Book;

private:
    TXLSDefaultClassFactory plain_;
};

// The parts the component owns, made before the sheet list that works on them.
struct TXLSBookParts {
    explicit TXLSBookParts(TXLSBook& book, const TFormatSettings& settings);
    ~TXLSBookParts();

    TXLSErrorManager ErrorManager;
    TXLSClassFactoryImpl ClassFactory;
    std::unique_ptr<TXssManager> ModelManager;
    std::unique_ptr<TXLSFormulaHandler> FormulaHandler;
};

using TPasswordEvent = std::function<void(TXLSBook& sender, std::string& password)>;

class TXLSBook : private TXLSBookParts, public TXLSWorkbook {
public:
    explicit TXLSBook(const TFormatSettings& settings = FormatSettings());
    ~TXLSBook() override;

    static std::string ComponentVersion() { return "5.20.46"; }
    TExcelVersion GetVersion() const { return BIFF ? xvExcel97 : xvExcel2007; }
    // To xvExcel97: the built-in empty workbook (warning 6003 when data is discarded); to any
    // other: the BIFF form is dropped and the sheets are kept.
    void SetVersion(TExcelVersion version);
    const std::string& GetFilename() const { return Manager.FileName; }
    void SetFilename(const std::string& name) { Manager.FileName = name; }
    bool GetDirectRead() const { return Manager.DirectRead; }
    void SetDirectRead(bool value) { Manager.DirectRead = value; }
    TXLSErrorManager& GetErrors() { return ErrorManager; }
    void SetOnReadCell(TCellReadWriteEvent event) { Manager.OnReadCell = std::move(event); }
    void SetOnWriteCell(TCellReadWriteEvent event) { Manager.OnWriteCell = std::move(event); }
    void SetOnProgress(TXssProgressEvent event) { Manager.OnProgress = std::move(event); }

    void Read() { ReadFile(Manager.FileName); }
    void Write() { WriteFile(Manager.FileName); }
    // ".xls" and ".xlm" are read as BIFF; any other name as OOXML when the file is a ZIP
    // package and as BIFF otherwise.
    void ReadFile(const std::string& name);
    // True for the names ReadFile reads as BIFF without looking at the bytes.
    static bool IsBiffFileName(const std::string& name);
    // Through a temporary file put in place at the end: a failed write leaves the old file.
    void WriteFile(const std::string& name);
    void LoadFromStream(TStream& stream, bool checkZip);
    void LoadFromBIFFStream(TStream& stream);
    // The event road: of a package (.xlsx) styles, shared strings and the sheets without their
    // cells, of an .xls file its globals; the file stays open for ReadSheetCells until the next
    // read or Clear. False when the file is no package, or an .xls file that needs the whole
    // read (see TBIFFReader::ReadHead); Read then reads it.
    // biff: the file is read as BIFF whatever its name (a temporary file).
    bool ReadHead(const std::string& name, bool biff = false);
    // Whether the workbook was read by ReadHead: its sheets hold no cells.
    bool HeadOnly() const { return headReader_ != nullptr || (BIFF && BIFF->HeadOpen()); }
    // The cells of the sheet at the index, read from the file in its order (see ReadHead).
    // One read at a time, on any one thread.
    void ReadSheetCells(int32_t index, bool quiet, const std::function<void(const TXLSCellValue&)>& sink);
    // A package's long sheet has its rows filled on a thread of their own while the next are
    // scanned; off where several sheets are read at once, each on a thread already.
    bool RowsFilledAside = true;
    void SaveToStream(TStream& stream);
    // A BIFF workbook saved through write instead of the file manager's writer (its cells kept
    // elsewhere); raises for an .xlsx workbook.
    void SaveBIFF(const std::function<void(TBIFFFileManager& manager)>& write);
    // An empty model with `count` sheets (0..255) of default names.
    void Clear(int32_t count);

    TXssManager& Model() { return Manager; }
    TXLSFormulaHandler& FormulaHandlerOf() { return Formulas; }

    bool DirectWrite = false;
    TPasswordEvent OnPassword;
    // The drawing records of .xls files are kept in place as read (the default), or read into
    // the drawing layer, whose pictures and notes then come over into the sheets' drawings and
    // comments and so into an .xlsx saved from the workbook.
    bool DrawingsRaw = true;

    // A BIFF workbook shows the picture in the drawing layer of sheet sheetIndex too; false
    // without a BIFF form, for a type the layer can not store, or when the sheet's drawing is
    // kept raw.
    bool InsertBIFFPicture(const TXLSPicture& picture, int32_t sheetIndex, const TDrwAnchor& offsets) override;

    // The BIFF8 bytes of the built-in empty workbook SetVersion(xvExcel97) starts from; without
    // it the BIFF form starts from an empty model.
    static std::function<std::vector<std::uint8_t>()> EmptyWorkbook;

private:
    void NewBIFFManager();
    void CloseHead();
    void AfterRead();
    // The pictures and notes of the BIFF sheets' drawing layer into the sheets' drawings and
    // comments.
    void TakeOverBIFFObjects();

    std::unique_ptr<TStream> headFile_;
    std::unique_ptr<TXLSReadXLSX> headReader_;
};

}  // namespace qm
