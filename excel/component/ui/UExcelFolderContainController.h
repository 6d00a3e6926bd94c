#pragma once
#include <memory>
#include <string>

#include "excel/component/UExcelFolderContainOptions.h"
#include "session/ui/UDestSetContainController.h"
#include "session/ui/UPartUIPackage.h"

class QComboBox;

namespace qm {

class TDirectoryEdit;
class TRadioGroup;
class TSpinEdit;

// "edtDataFolder", "cbbEncoding", "rgFileType", "edtRecordsPerSheet".
class TExcelFolderContainUIPackage : public TPartUIPackage {
    QM_CLASS(TExcelFolderContainUIPackage)
public:
    void BindControls(QWidget* form) override;

    TDirectoryEdit* FolderEdit = nullptr;
    QComboBox* EncodingCombo = nullptr;  // reports changes; workbooks have no encoding to choose
    TRadioGroup* FileTypeGroup = nullptr;
    TSpinEdit* RecordsEdit = nullptr;
};

// The folder starts as "export_tables" in the documents folder, made when missing; the rows
// per sheet follow the file type.
class TExcelFolderContainView : public TDataConvertView {
    QM_CLASS(TExcelFolderContainView)
public:
    explicit TExcelFolderContainView(TExcelFolderContainUIPackage& package);

    // "Please choice data file folder." without a folder, `Directory "<folder>" not exists.`
    // for a missing one.
    bool Validate() override;
    std::string GetFolder() const;
    void SetFolder(const std::string& folder);
    std::string GetFileType() const;
    // The first type, then the one of that name (letter case ignored); the rows per sheet follow.
    void SetFileType(const std::string& fileType);
    int GetRecords() const;
    void SetRecords(int records);
    // 65536 rows for "Xls (Excel)", 1048576 for "Xlsx (Excel 2007)".
    void UpdateRecordLimitByType();
    // Above the file type's maximum: a message and the maximum.
    void CapRecords();

    TExcelFolderContainUIPackage& Package;
};

class TExcelFolderContainController : public TDestSetContainController {
    QM_CLASS(TExcelFolderContainController)
public:
    void SetModel(TDataConvertModel* model) override;
    // A model set before takes the page's folder.
    void InitUI(TUIPackage* package) override;
    void LoadSessionOptions() override;
    void SaveSessionOptions() override;
    TExcelFolderContainView& FolderView() const { return static_cast<TExcelFolderContainView&>(*View); }

    TExcelFolderContainOptions* ContainOptions = nullptr;
};

}  // namespace qm
