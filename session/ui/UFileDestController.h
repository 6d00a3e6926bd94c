#pragma once
#include <memory>
#include <string>

#include "session/UDestFileOptions.h"
#include "session/UFileDestOptions.h"
#include "session/ui/UDataConvertController.h"
#include "session/ui/UDestController.h"
#include "session/ui/UPartUIPackage.h"

class QComboBox;

namespace qm {

class TFileNameEdit;

// "xls (excel)" -> "xls", "xlsx (excel 2007)" -> "xlsx", "sql loader file"
// -> "ctl", any other type in lower case; the letter case of type is ignored.
std::string FileTypeToExtension(const std::string& type);
// The file dialog's filter of a file type; empty for a type without one.
std::string FileTypeToFilter(const std::string& type);

// The file half of a file destination page: "edtDataFile" (when the page
// has one) and "cbbEncoding".
class TDestFileUIPackage : public TPartUIPackage {
    QM_CLASS(TDestFileUIPackage)
public:
    void BindControls(QWidget* form) override;

    TFileNameEdit* DataFileEdit = nullptr;  // null when the page has none
    QComboBox* EncodingCombo = nullptr;
};

class TDestFileView : public TDataConvertView {
    QM_CLASS(TDestFileView)
public:
    explicit TDestFileView(TDestFileUIPackage& package);

    // The file name is given and can be created.
    bool Validate() override;
    std::string GetFileName() const;
    void SetFileName(const std::string& name);
    std::string GetEncoding() const;
    // None selected when the combo has no such entry.
    void SetEncoding(const std::string& name);
    // The edit's extension and filter follow the type, and so does the
    // extension of the name it shows.
    void SetFileType(const std::string& type);
    // <folder of the shown name, else the documents folder>/<base, cleaned
    // and lower-cased>.<default extension>.
    void ProposeFileName(const std::string& base);

    TFileNameEdit* DataFileEdit;
    QComboBox* EncodingCombo;
};

class TDestFileController : public TDataConvertController {
    QM_CLASS(TDestFileController)
public:
    void SetModel(TDataConvertModel* model) override;
    // A model without a file takes the name the page shows.
    void InitUI(TUIPackage* package) override;
    void LoadSessionOptions() override;
    void SaveSessionOptions() override;
    void ProposeFileName(const std::string& name) { FileView().ProposeFileName(name); }
    void SetFileType(const std::string& type) { FileView().SetFileType(type); }
    TDestFileView& FileView() const { return static_cast<TDestFileView&>(*View); }

    TDestFileOptions* FileOptions = nullptr;
};

// The base of the controllers of a file format's own settings.
class TFileExportController : public TDataConvertController {
    QM_CLASS(TFileExportController)
public:
    virtual void FileNameChanged(const std::string&) {}
    virtual void SourceChanged(TSourceOptions*) {}
};

// A file destination page: the file half and the format's half.
class TFileDestUIPackage : public TPartUIPackage {
    QM_CLASS(TFileDestUIPackage)
public:
    explicit TFileDestUIPackage(std::string destType);
    ~TFileDestUIPackage() override;

    void BindControls(QWidget* form) override;

    std::unique_ptr<TDestFileUIPackage> FilePackage;
    std::unique_ptr<TPartUIPackage> ExportPackage;
    std::string DestType;
};

class TFileDestController : public TDestController {
    QM_CLASS(TFileDestController)
public:
    explicit TFileDestController(std::string destType);
    ~TFileDestController() override;

    void SetModel(TDataConvertModel* model) override;
    // Proposes the name "query" until the source gives one.
    void InitUIForSubControllers() override;
    // The name follows the source item, never the source file itself.
    void UpdateFromSource(QObject* sender) override;
    // Workbooks and web pages in the desktop's program, other files in the viewer.
    void ViewResult(QObject* sender) override;
    void FileOptionsChanged(QObject* sender);
    void ExportOptionsChanged(QObject* sender);

    std::string DestType;
    TFileDestOptions* FileDestOptions = nullptr;
    std::unique_ptr<TDestFileController> FileController;
    std::unique_ptr<TFileExportController> ExportController;
};

}  // namespace qm
