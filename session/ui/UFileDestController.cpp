/*
 * Runs a file destination page made of two halves: one for the file name and encoding, one for the
 * format's own settings. TFileDestController gives each half its part of the model and of the
 * page, and passes changes across: a new file name goes to the format half, a new file type goes
 * to the file half. File names are proposed from the source item, built in the edit and then saved
 * to the model, from which the format half and the result viewer are served.
 */
#include "session/ui/UFileDestController.h"

#include <QComboBox>
#include <QFileInfo>
#include <filesystem>

#include "foundation/Exception.h"
#include "foundation/UFileUtil.h"
#include "foundation/USystemUtil.h"
#include "foundation/UUtf8.h"
#include "foundation/ui/UQtText.h"
#include "foundation/ui/UUIUtil.h"
#include "platform/ui/UDialogService.h"
#include "platform/ui/UFileNameEdit.h"
#include "session/UFileSourceOptions.h"
#include "session/ui/UConvertSessionUIFactory.h"
#include "session/ui/UFileViewerForm.h"

namespace qm {

std::string FileTypeToExtension(const std::string& type) {
    const std::string key = UUtf8::AsciiLower(type);
    if (key == "xls (excel)") return "xls";
    if (key == "xlsx (excel 2007)") return "xlsx";
    if (key == "sql loader file") return "ctl";
    // A plain extension such as "csv" comes back unchanged, so callers may pass an extension in
    // place of a type name.
    return key;
}

std::string FileTypeToFilter(const std::string& type) {
    static const std::pair<const char*, const char*> filters[] = {
        {"txt", "Text file (*.txt)|*.txt"},
        {"csv", "CSV file (*.csv)|*.csv"},
        {"tsv", "TSV file (*.tsv)|*.tsv"},
        {"sql", "Sql file (*.sql)|*.sql"},
        {"xls (excel)", "Excel file (*.xls)|*.xls"},
        {"html", "Html file (*.html)|*.html"},
        {"xml", "Xml file (*.xml)|*.xml"},
        {"sql loader file", "Control file (*.ctl)|*.ctl"},
        {"xlsx (excel 2007)", "Excel 2007 file (*.xlsx)|*.xlsx"}};
    // The table's names are in lower case because the type is lowered before the comparison; a
    // name added with capitals would never match.
    const std::string key = UUtf8::AsciiLower(type);
    for (const auto& [name, filter] : filters)
        if (key == name) return filter;
    return {};
}

// --- the file half

void TDestFileUIPackage::BindControls(QWidget* form) {
    DataFileEdit = UUIUtil::FindControl<TFileNameEdit>(form, "edtDataFile");
    EncodingCombo = UUIUtil::FindControlOrRaise<QComboBox>(form, "cbbEncoding");
}

TDestFileView::TDestFileView(TDestFileUIPackage& package)
    : DataFileEdit(package.DataFileEdit), EncodingCombo(package.EncodingCombo) {
    SetEvent(EncodingCombo, "OnChange", [this](QObject* sender) { DoChange(sender); });
    AddControlEvent(EncodingCombo, "OnChange");
    if (DataFileEdit) {
        SetEvent(DataFileEdit, "OnChange", [this](QObject* sender) { DoChange(sender); });
        AddControlEvent(DataFileEdit, "OnChange");
    }
}

std::string TDestFileView::GetFileName() const {
    return DataFileEdit ? FromQ(DataFileEdit->fileName()) : std::string();
}

void TDestFileView::SetFileName(const std::string& name) {
    if (DataFileEdit) DataFileEdit->setFileName(ToQ(name));
}

std::string TDestFileView::GetEncoding() const { return FromQ(EncodingCombo->currentText()); }

void TDestFileView::SetEncoding(const std::string& name) {
    // An unknown name gives index -1, which clears the combo's selection instead of keeping the
    // previous encoding.
    EncodingCombo->setCurrentIndex(EncodingCombo->findText(ToQ(name), Qt::MatchExactly));
}

bool TDestFileView::Validate() {
    // A page without a file edit has no name to check, so it passes.
    if (!DataFileEdit) return true;
    const std::string name = GetFileName();
    if (name.empty()) {
        Dialogs().ShowWarning("Please input data file name.");
        UUIUtil::FocusIfEnabled(DataFileEdit);
        return false;
    }
    std::error_code ec;
    // An existing file passes without a write test. The error_code form does not throw on a failed
    // lookup; such a name counts as not existing and goes on to the write test.
    if (std::filesystem::exists(name, ec)) return true;
    const std::string error = UFileUtil::TestWriteFile(name);
    if (error.empty()) return true;
    Dialogs().ShowWarning("Can not create data file \"" + name + "\" : " + error);
    UUIUtil::FocusIfEnabled(DataFileEdit);
    return false;
}

// Only the file name's own extension changes: a dot in a folder name stays.
void TDestFileView::SetFileType(const std::string& type) {
    if (!DataFileEdit) return;
    const std::string extension = FileTypeToExtension(type);
    DataFileEdit->setDefaultExt(ToQ(extension));
    DataFileEdit->setFilter(ToQ(FileTypeToFilter(type)));
    const std::string name = GetFileName();
    // A name without an extension is not given one; only the default extension and the filter have
    // changed by then. "/data/q.csv" with type "XLSX (Excel 2007)" becomes "/data/q.xlsx", while
    // "/data/q" stays.
    if (UFileUtil::ExtractFileExt(name).empty()) return;
    SetFileName(UFileUtil::RemoveFileExt(name) + "." + extension);
}

void TDestFileView::ProposeFileName(const std::string& base) {
    if (!DataFileEdit) return;
    std::string name;
    for (char c : base) {
        // Double quotes are dropped, while the other four characters each become an underscore:
        // Ord"er/A* turns into Order_A_ and, once lowered, order_a_.
        if (c == '"') continue;
        name += (c == '*' || c == '\\' || c == '/' || c == '|') ? '_' : c;
    }
    // Lowered as a QString, so letters outside ASCII change too.
    name = FromQ(ToQ(name).toLower());
    // The folder already shown is kept, so a new proposal changes only the name. It is joined as
    // it comes, whereas the documents folder needs its "/" added.
    std::string folder = UFileUtil::ExtractFilePath(GetFileName());
    if (folder.empty()) folder = USystemUtil::GetMyDocumentsFolder() + "/";
    SetFileName(folder + name + "." + FromQ(DataFileEdit->defaultExt()));
}

void TDestFileController::SetModel(TDataConvertModel* model) {
    TDataConvertController::SetModel(model);
    FileOptions = TRttiUtil::CastTo<TDataConvertModel, TDestFileOptions>(model);
}

void TDestFileController::InitUI(TUIPackage* package) {
    View = std::make_unique<TDestFileView>(*CastPartPackage<TDestFileUIPackage>(package));
    // Works only when the model is set before the page; a file name already in the model is not
    // replaced.
    if (FileOptions && FileOptions->DestFile.empty()) FileOptions->DestFile = FileView().GetFileName();
}

void TDestFileController::LoadSessionOptions() {
    // Detached so that filling the controls is not reported as a change and passed on to the
    // format half.
    View->DetachEvents();
    FileView().SetFileName(FileOptions->DestFile);
    FileView().SetEncoding(FileOptions->Encoding);
    View->AttachEvents();
}

// Both values are stored as shown, without a check; Validate is a separate step.
void TDestFileController::SaveSessionOptions() {
    FileOptions->DestFile = FileView().GetFileName();
    FileOptions->Encoding = FileView().GetEncoding();
}

// --- both halves

TFileDestUIPackage::TFileDestUIPackage(std::string destType)
    : FilePackage(std::make_unique<TDestFileUIPackage>()),
      ExportPackage(SessionUIFactory().NewFileExportUIPackage(destType)),
      DestType(std::move(destType)) {}

TFileDestUIPackage::~TFileDestUIPackage() = default;

void TFileDestUIPackage::BindControls(QWidget* form) {
    FilePackage->BindControls(form);
    ExportPackage->BindControls(form);
}

TFileDestController::TFileDestController(std::string destType)
    : DestType(std::move(destType)), FileController(std::make_unique<TDestFileController>()) {
    // The first owner holds the object during the checked cast, so it is freed if the cast throws.
    // Once ExportController has it, release gives up the first ownership; without that it would be
    // deleted twice.
    std::unique_ptr<TDataConvertController> exporter = SessionUIFactory().NewFileExportController(DestType);
    ExportController.reset(TRttiUtil::CastTo<TDataConvertController, TFileExportController>(exporter.get()));
    exporter.release();
    AddSubController(FileController.get());
    // The handlers capture this, which fits because both halves are owned by this controller.
    FileController->OnChange = [this](QObject* sender) { FileOptionsChanged(sender); };
    AddSubController(ExportController.get());
    ExportController->OnChange = [this](QObject* sender) { ExportOptionsChanged(sender); };
}

TFileDestController::~TFileDestController() = default;

// The two halves work directly on the FileOptions and ExportOptions inside the model, so the model
// has to outlive their use. It must be a TFileDestOptions, as its parts are read at once.
void TFileDestController::SetModel(TDataConvertModel* model) {
    TDestController::SetModel(model);
    FileDestOptions = TRttiUtil::CastTo<TDataConvertModel, TFileDestOptions>(model);
    FileController->SetModel(FileDestOptions->FileOptions.get());
    ExportController->SetModel(FileDestOptions->ExportOptions.get());
}

void TFileDestController::InitUIForSubControllers() {
    auto* package = CastPartPackage<TFileDestUIPackage>(UIPackage);
    // The packages come first, because SetFileType and ProposeFileName below reach through
    // FileView, which needs the view that InitUI builds.
    FileController->SetUIPackage(package->FilePackage.get());
    ExportController->SetUIPackage(package->ExportPackage.get());
    // A page that names no extension of its own takes its format's, so a
    // proposed name never ends in a bare ".".
    TFileNameEdit* edit = package->FilePackage->DataFileEdit;
    if (edit && edit->defaultExt().isEmpty()) {
        const std::string extension = FileDestOptions ? FileDestOptions->ExportOptions->GetFileExtension() : "";
        if (!extension.empty()) FileController->SetFileType(extension);
    }
    // Comes after the extension is settled, as the proposal appends the edit's default one: with
    // "csv" the name ends in "query.csv".
    FileController->ProposeFileName("query");
}

void TFileDestController::FileOptionsChanged(QObject*) {
    // The name is taken from the model, not from the edit.
    ExportController->FileNameChanged(FileDestOptions->GetDestFile());
}

void TFileDestController::ExportOptionsChanged(QObject* sender) {
    const std::string type = FileDestOptions->ExportOptions->GetFileType();
    // A format that names a file type changes the extension and filter of the file half, and
    // nothing more is reported from here. Without a type, the change is passed on as one of this
    // page.
    if (!type.empty()) {
        FileController->SetFileType(type);
        return;
    }
    ViewChanged(sender);
}

void TFileDestController::UpdateFromSource(QObject*) {
    if (!SourceOptions) return;
    // A destination that gathers several items into one file is named after the title, any other
    // after the single item.
    FileController->ProposeFileName(FileDestOptions->IsNTo1 ? SourceOptions->ItemTitle : SourceOptions->ItemName);
    // Saved at once because GetDestFile below reads the model; without this the comparison would
    // use the previous name.
    FileController->SaveSessionOptions();
    if (auto* file = dynamic_cast<TFileSourceOptions*>(SourceOptions);
        file && FileDestOptions->GetDestFile() == file->SourceFile) {
        std::string name = SourceOptions->ItemName;
        for (char& c : name)
            if (c == '*') c = '_';
        // For the source "/data/orders.csv" and the folder "/data/" the first proposal would be
        // the source itself, so the name becomes "/data/orders_1.csv". The suffix is added once,
        // with no search for a free name.
        FileController->ProposeFileName(name + "_1");
        FileController->SaveSessionOptions();
    }
    // Told only after the name is final, so the format half does not see the proposal that was
    // replaced.
    ExportController->FileNameChanged(FileDestOptions->GetDestFile());
    ExportController->SourceChanged(SourceOptions);
}

void TFileDestController::ViewResult(QObject*) {
    const std::string& file = FileDestOptions->GetDestFile();
    // The type is compared exactly, capitals included; anything else opens in the built-in viewer.
    if (DestType == "Excel" || DestType == "Html")
        Dialogs().OpenDocument(file);
    else
        TFileViewerForm::ShowFile(file);
}

}  // namespace qm
