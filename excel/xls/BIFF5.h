#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "excel/model/BIFF_FormulaHandler.h"
#include "excel/model/BIFF_Names.h"
#include "excel/model/BIFF_Stream.h"
#include "excel/model/BIFF_VBA.h"
#include "excel/model/XssCommon.h"
#include "excel/xls/BIFF_Reader.h"
#include "excel/xls/BIFF_RecordStorage.h"
#include "excel/xls/BIFF_Sheet.h"

// The entry of the .xls format: everything BIFF-specific that lives beside
// the format-neutral workbook model, and the runs of a read or a write.
namespace qm {

class TXssManager;
class TXssFonts;

// Copies of the STYLE records read, written back by the BIFF8 writer.
class TStyles {
public:
    void Add(const std::uint8_t* data, std::size_t size) { items_.emplace_back(data, data + size); }
    const std::vector<std::uint8_t>& GetItems(int32_t index) const;
    int32_t Count() const { return static_cast<int32_t>(items_.size()); }
    void Clear() { items_.clear(); }

private:
    std::vector<std::vector<std::uint8_t>> items_;
};

class TBIFFFileManager {
public:
    explicit TBIFFFileManager(TXssManager& model);
    ~TBIFFFileManager();
    TBIFFFileManager(const TBIFFFileManager&) = delete;
    TBIFFFileManager& operator=(const TBIFFFileManager&) = delete;

    void Clear();
    void SetVersion(TExcelVersion version);
    TExcelVersion GetVersion() const { return Version; }
    void SetFilename(const std::string& name) { FileName = name; }
    void SetFileSharing(const std::uint8_t* data, int32_t length) { FileSharing.assign(data, data + length); }
    // On: a macro-project handler takes the project of the files read and writes it back;
    // off: the handler is freed.
    void SetMacroProject(bool on);
    // Reads the file named by FileName into the model.
    void ReadFromFile();
    // The model is cleared first and holds what was read, also after a failure;
    // with a stream, the compound file is read from it.
    void Read(TStream* stream);
    // The event road of the file named by FileName, or of the compound file in the stream (see
    // TBIFFReader::ReadHead): the globals into the model, the file kept open for ReadSheetCells
    // until CloseHead or the next read. False when the file needs Read; the model is then half
    // read.
    bool ReadHead(TStream* stream = nullptr);
    bool HeadOpen() const { return head_ != nullptr; }
    void ReadSheetCells(int32_t index, bool quiet, const TBIFFCellSink& sink);
    void CloseHead();
    // "Can not write Excel 2.1/3.0 files" for those versions.
    void PrepareWrite();
    // Runs the BIFF8 writer (WriteWorkbook, set by the writer's unit).
    void Write(TStream* stream);
    void WriteToFile() { Write(nullptr); }
    TSheet* GetSheet(int32_t index) const { return Sheets.GetSheet(index); }
    bool GetAbort() const { return Abort; }
    TInternalNames& GetInternalNames() { return FormulaHandler.InternalNames(); }
    // The external references of the formulas (SUPBOOK, EXTERNNAME, XCT/CRN, EXTERNSHEET).
    TExternalNames& ExternalNames() { return FormulaHandler.ExternalNames(); }

    TXssManager& Model;  // borrowed
    std::string FileName;
    TExcelVersion Version = xvExcel97;
    TExcelVersion VersionRead = xvNone;
    TSheets Sheets{this};
    TXssFonts* Fonts;  // the model's, borrowed
    int32_t MaxRecordSize = 8224;
    bool DefaultStyles = true;
    // The BIFF formula codec with the workbook's external and internal names.
    TFormulaHandler FormulaHandler;
    std::function<void(int32_t percent)> OnProgress;
    TStyles Styles;
    TRecordStorageGlobals Globals;
    TExtraObjects ExtraObjects;
    TEscherGroup DrawingGroup;
    TSheetCharts Charts;
    bool WriteMacroProject = true;
    std::unique_ptr<TXLSVBA> MacroProject;  // nullptr unless SetMacroProject(true)
    // When set, the workbook is written encrypted with it; a read sets it to the
    // default password of a file that opened with that one.
    std::string WritePassword;
    int32_t ProgressTotal = 0;
    int32_t ProgressDone = 0;
    std::vector<std::uint8_t> FileSharing;
    bool Abort = false;
    // Drawing, note and chart records are kept in place, raw.
    bool DrawingsRaw = true;

    // The BIFF8 writer; until one is set, Write raises.
    static std::function<void(TBIFFFileManager& manager, TStream* stream)> WriteWorkbook;

private:
    void BeginRead();
    void FinishRead();

    std::unique_ptr<TBIFFReader> head_;
};

}  // namespace qm
