/*
 * Runs the reading and writing of BIFF workbooks around a borrowed model. A read empties the old
 * state, lets TBIFFReader fill the globals, sheets and model, and ends in FinishRead, which
 * completes what the records left open. ReadHead takes the same path but keeps its reader in
 * head_, so that the cells of single sheets can be fetched later. A write checks the version,
 * prepares the progress figures and passes the manager to WriteWorkbook. Callbacks set in the
 * constructor keep the formulas in step with the sheets.
 */
#include "excel/xls/BIFF5.h"
#include "excel/xls/BIFF_Writer.h"

#include "excel/model/XssDataStyleSheet.h"
#include "excel/model/XssManager.h"
#include "excel/xls/BIFF_Reader.h"
#include "foundation/Exception.h"

namespace qm {

std::function<void(TBIFFFileManager& manager, TStream* stream)> TBIFFFileManager::WriteWorkbook = WriteBiffWorkbook;

const std::vector<std::uint8_t>& TStyles::GetItems(int32_t index) const {
    // One comparison covers both ends: -1 becomes 4294967295 as an unsigned number and fails like
    // an index that is too large.
    if (static_cast<std::uint32_t>(index) >= items_.size()) throw EListError(index);
    return items_[static_cast<std::size_t>(index)];
}

TBIFFFileManager::TBIFFFileManager(TXssManager& model) : Model(model), Fonts(&model.StyleSheet().Fonts) {
    // The callbacks capture this, which stays valid because the manager can't be copied. They are
    // set before the first sheet is added below.
    Sheets.OnSheetInserted = [this](int32_t index) { FormulaHandler.SheetInserted(index); };
    Sheets.OnSheetDeleted = [this](int32_t index) { FormulaHandler.SheetDeleted(index); };
    FormulaHandler.SheetLookup = [this](std::string_view name, int32_t& index, int32_t& count) {
        const TSheet* sheet = Sheets.Find(name);
        // An unknown sheet name is reported as index -1 with count 0, not as an exception.
        index = sheet != nullptr ? sheet->GetIndex() : -1;
        count = sheet != nullptr ? Sheets.Count() : 0;
    };
    FormulaHandler.SheetNameLookup = [this](int32_t kind, int32_t index) -> std::string {
        if (kind != 0 || index < 0 || index >= Sheets.Count()) return {};
        return Sheets.GetSheet(index)->GetName();
    };
    // Controls refer to internal names by position: a deleted name moves their references.
    FormulaHandler.InternalNames().OnNameDeleted = [this](int32_t delta) {
        for (int32_t i = 0; i < Sheets.Count(); ++i) Sheets.GetSheet(i)->ShiftControlRefs(delta);
    };
    Sheets.Add(0);
    SetVersion(xvExcel97);
}

TBIFFFileManager::~TBIFFFileManager() = default;

// FileName, Version, WritePassword and DrawingsRaw are kept, so settings made before a read
// survive it. The macro handler is emptied but not freed.
void TBIFFFileManager::Clear() {
    FormulaHandler.Clear();
    Globals.SetDefaults();
    DefaultStyles = true;
    Sheets.Reset();
    Styles.Clear();
    DrawingGroup.Clear();
    ExtraObjects.Clear();
    Charts.Clear();
    if (MacroProject) MacroProject->Clear();
    FileSharing.clear();
    Abort = false;
    VersionRead = xvNone;
}

void TBIFFFileManager::SetMacroProject(bool on) {
    if (on && !MacroProject) MacroProject = std::make_unique<TXLSVBA>();
    if (!on) MacroProject.reset();
}

void TBIFFFileManager::SetVersion(TExcelVersion version) {
    Version = version;
    // The longest data a single record may hold: 2080 bytes before Excel 97 and 8224 since. It
    // must change together with Version.
    MaxRecordSize = version < xvExcel97 ? 2080 : 8224;
}

void TBIFFFileManager::ReadFromFile() {
    Read(nullptr);
    // Skipped when Read raises, so a failed read doesn't record a version here.
    VersionRead = Version;
}

void TBIFFFileManager::BeginRead() {
    // The kept reader works on this manager, so it goes before the state it refers to is cleared.
    head_.reset();
    Clear();
    Sheets.Clear();
    Model.Clear(0);
    Model.BeginRead();
}

void TBIFFFileManager::Read(TStream* stream) {
    BeginRead();
    try {
        TBIFFReader reader(*this);
        reader.DrawingsRaw = DrawingsRaw;
        reader.Read(stream);
    } catch (...) {
        // After a failure the manager must still be usable: it gets its starting sheet back and
        // the model leaves its reading state before the exception goes on.
        if (Sheets.Count() == 0) Sheets.Reset();
        Model.Reading = false;
        throw;
    }
    FinishRead();
}

bool TBIFFFileManager::ReadHead(TStream* stream) {
    BeginRead();
    auto reader = std::make_unique<TBIFFReader>(*this);
    reader->DrawingsRaw = DrawingsRaw;
    bool read = false;
    try {
        read = reader->ReadHead(stream);
    } catch (...) {
        if (Sheets.Count() == 0) Sheets.Reset();
        Model.Reading = false;
        throw;
    }
    // FinishRead is not run here, so the caller has to go on with Read, which starts by clearing
    // again.
    if (!read) {
        Model.Reading = false;
        return false;
    }
    FinishRead();
    VersionRead = Version;
    // Ownership moves to the manager only after FinishRead has succeeded; if that raises, the
    // reader is freed and HeadOpen stays false.
    head_ = std::move(reader);
    return true;
}

void TBIFFFileManager::ReadSheetCells(int32_t index, bool quiet, const TBIFFCellSink& sink) {
    if (!head_) throw Exception("The workbook was not read for its cells");
    head_->ReadSheetCells(index, quiet, sink);
}

void TBIFFFileManager::CloseHead() { head_.reset(); }

void TBIFFFileManager::FinishRead() {
    // A file without sheets leaves one, and keeps what was read.
    if (Sheets.Count() == 0) Sheets.Add(0);
    // The workbook's own folder ends at the last "/", "\" or ":".
    const std::size_t slash = FileName.find_last_of("/\\:");
    // "C:\data\book.xls" gives "C:\data\", and a bare "book.xls" gives an empty folder.
    ExternalNames().Folder = slash == std::string::npos ? std::string() : FileName.substr(0, slash + 1);
    // A substream that lacked its EOF is written with what its EOF would have placed (the
    // shared strings of the globals among them).
    Globals.EndUnended();
    for (int32_t i = 0; i < Sheets.Count(); ++i) {
        if (Sheets.GetSheet(i)->RecordsLoaded) Sheets.GetSheet(i)->RecordStore.EndUnended();
    }
    Globals.AfterRead();
    for (int32_t i = 0; i < Sheets.Count(); ++i) Sheets.GetSheet(i)->ReadDimensions(Version);
    Model.AfterRead();
}

void TBIFFFileManager::PrepareWrite() {
    if (Version == xvExcel21 || Version == xvExcel30) throw Exception("Can not write Excel 2.1/3.0 files");
    Abort = false;
    if (OnProgress) {
        OnProgress(0);
        ProgressTotal = 0;
        // The total is the number of records in the sheets; the globals are not part of it.
        for (int32_t i = 0; i < Sheets.Count(); ++i) ProgressTotal += Sheets.GetSheet(i)->RecordStore.Count();
        ProgressDone = 0;
    }
    ExternalNames().SetInternalSheetCount(Sheets.Count());
}

void TBIFFFileManager::Write(TStream* stream) {
    PrepareWrite();
    if (!WriteWorkbook) throw Exception("Writing .xls files is not available");
    WriteWorkbook(*this, stream);
    if (OnProgress) OnProgress(100);
}

}  // namespace qm
