#pragma once
#include <string>

#include "excel/component/UAdaptiveExcelReader.h"
#include "session/ui/UDataConvertView.h"

class QCheckBox;
class QComboBox;
class QLabel;

namespace qm {

class TExcelSourceUIPackage;
class TFileNameEdit;
class TStringGrid;

// The Excel page's behaviour: a new file lists its sheets ("All" first, the first sheet
// chosen), a sheet sets the header box from its first row, and the page shows the record
// count and the first ten records. The page reads through a reader of its own.
class TExcelSourceView : public TDataConvertView {
    QM_CLASS(TExcelSourceView)
public:
    static constexpr int PreviewRows = 10;

    explicit TExcelSourceView(TExcelSourceUIPackage& package);
    ~TExcelSourceView() override;

    void FileChanged();
    // Empty sheet list, header box, count and grid, the view's events off meanwhile.
    void ClearPage();
    // An existing file's sheets into the list; a missing one: "Excel File: "<f>" not exists.".
    void LoadFile();
    void SheetChanged(QObject* sender);
    void HeaderClicked(QObject* sender);
    void RefreshPreview();
    void SetFileName(const std::string& fileName);
    std::string GetFileName() const;
    std::string GetSheetText() const;
    bool GetHeader() const;
    void SetHeader(bool header);
    // Ignoring case, also with "$" added or its first "$" removed; an unlisted name:
    // "Sheet: "<name>" not exists." and no sheet chosen.
    void SelectSheetByName(const std::string& name);
    // With an enabled file edit: "Please select data file." or the missing-file message.
    bool Validate() override;

    TFileNameEdit* DataFileEdit;  // none when the page has no file edit
    QComboBox* SheetCombo;
    QLabel* RowsLabel;
    QCheckBox* HeaderCheck;
    TStringGrid* SheetGrid;
    TAdaptiveExcelReader Reader;

private:
    void ClearPreview();
    void MissingFile(const std::string& fileName);
};

}  // namespace qm
