#pragma once
#include <memory>
#include <string>

#include "excel/component/UExcelExportOptions.h"
#include "session/ui/UFileDestController.h"
#include "session/ui/UPartUIPackage.h"

class QAbstractButton;
class QCheckBox;
class QComboBox;

namespace qm {

class TRadioGroup;
class TSpinEdit;

// "chkNewFile", "cbbSheetName", "btnNewSheet", "edtRecordsPerSheet"; "rgSaveType" when the
// page has it.
class TExcelExportUIPackage : public TPartUIPackage {
    QM_CLASS(TExcelExportUIPackage)
public:
    void BindControls(QWidget* form) override;

    QCheckBox* NewFileCheck = nullptr;
    QComboBox* SheetNameCombo = nullptr;
    QAbstractButton* NewSheetButton = nullptr;
    TSpinEdit* RecordsPerSheetEdit = nullptr;
    TRadioGroup* SaveTypeGroup = nullptr;  // null on pages without it
};

// The sheets of an existing workbook are listed when it is updated rather than replaced; the
// rows per sheet follow the file's format.
class TExcelExportView : public TDataConvertView {
    QM_CLASS(TExcelExportView)
public:
    explicit TExcelExportView(TExcelExportUIPackage& package);

    // "choice or input sheet name" without a sheet.
    bool Validate() override;
    void SetFileName(const std::string& name);
    bool GetReplace() const;
    void SetReplace(bool replace);
    std::string GetSheetText() const;
    // With sheets listed: the one of that name (letter case ignored), else the first.
    void SetSheetText(const std::string& name);
    // The group's choice, "Replace" without the group.
    std::string GetSaveType() const;
    void SetSaveType(const std::string& saveType);
    int GetRecordsPerSheet() const;
    void SetRecordsPerSheet(int records);

    TExcelExportUIPackage& Package;
    std::string FileName;

private:
    void NewSheet();
    void RecordsChanged();
};

class TExcelExportController : public TFileExportController {
    QM_CLASS(TExcelExportController)
public:
    void SetModel(TDataConvertModel* model) override;
    void InitUI(TUIPackage* package) override;
    void LoadSessionOptions() override;
    void SaveSessionOptions() override;
    // The destination file changed.
    void FileNameChanged(const std::string& fileName) override;
    // The source item's name proposes the sheet.
    void SourceChanged(TSourceOptions* source) override;
    TExcelExportView& ExcelView() const { return static_cast<TExcelExportView&>(*View); }

    TExcelExportOptions* ExcelOptions = nullptr;
};

// The sheet names of a workbook file, in order; raises when it cannot be read.
TStringList ListWorkbookSheets(const std::string& fileName);

}  // namespace qm
