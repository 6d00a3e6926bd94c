#pragma once
#include <memory>
#include <string>

#include "formats/UHtmlExportOptions.h"
#include "formats/UJsonExportOptions.h"
#include "formats/UXmlExportOptions.h"
#include "session/ui/UFileDestController.h"
#include "session/ui/UPartUIPackage.h"

class QComboBox;
class QLineEdit;

namespace qm {

// "cbbFieldNodeType"; the set page has no "edtRootName" or "edtRecordName".
class TXmlExportUIPackage : public TPartUIPackage {
    QM_CLASS(TXmlExportUIPackage)
public:
    void BindControls(QWidget* form) override;

    QComboBox* NodeTypeCombo = nullptr;
    QLineEdit* RootNameEdit = nullptr;    // null on the set page
    QLineEdit* RecordNameEdit = nullptr;  // null on the set page
};

// Reports no changes of its own; the names stand in texts where the page has no edits.
class TXmlExportView : public TDataConvertView {
    QM_CLASS(TXmlExportView)
public:
    explicit TXmlExportView(TXmlExportUIPackage& package) : Package(package) {}

    // "Choice Node Type", "Input Root Name", "Input Record Name", in that order.
    bool Validate() override;
    std::string GetNodeType() const;
    // An unlisted type shows "Can not set Node Type to "<type>"." and changes nothing.
    void SetNodeType(const std::string& type);
    std::string GetRootName() const;
    void SetRootName(const std::string& name);
    std::string GetRecordName() const;
    void SetRecordName(const std::string& name);

    TXmlExportUIPackage& Package;
    std::string RootName;    // without the edit
    std::string RecordName;  // without the edit
};

class TXmlExportController : public TFileExportController {
    QM_CLASS(TXmlExportController)
public:
    void SetModel(TDataConvertModel* model) override;
    void InitUI(TUIPackage* package) override;
    void LoadSessionOptions() override;
    void SaveSessionOptions() override;
    // Root and record names from the source's item name.
    void SourceChanged(TSourceOptions* source) override;
    TXmlExportView& XmlView() const { return static_cast<TXmlExportView&>(*View); }

    TXmlExportOptions* XmlOptions = nullptr;
};

// "cbbJsonFormat" and "edtArrayName".
class TJsonExportUIPackage : public TPartUIPackage {
    QM_CLASS(TJsonExportUIPackage)
public:
    void BindControls(QWidget* form) override;

    QComboBox* FormatCombo = nullptr;
    QLineEdit* ArrayNameEdit = nullptr;
};

// The array name is shown only for "Array With Name".
class TJsonExportView : public TDataConvertView {
    QM_CLASS(TJsonExportView)
public:
    explicit TJsonExportView(TJsonExportUIPackage& package);

    // "Choice JSON Format" without a layout.
    bool Validate() override;
    std::string GetJsonFormat() const;
    // The listed layout of that name, the letter case ignored; nothing otherwise.
    void SetJsonFormat(const std::string& format);
    std::string GetArrayName() const;
    void SetArrayName(const std::string& name);
    void UpdateArrayNameVisible();

    TJsonExportUIPackage& Package;
};

class TJsonExportController : public TFileExportController {
    QM_CLASS(TJsonExportController)
public:
    void SetModel(TDataConvertModel* model) override;
    void InitUI(TUIPackage* package) override;
    void LoadSessionOptions() override;
    void SaveSessionOptions() override;
    // The source's item name as the array name.
    void SourceChanged(TSourceOptions* source) override;
    TJsonExportView& JsonView() const { return static_cast<TJsonExportView&>(*View); }

    TJsonExportOptions* JsonOptions = nullptr;
};

// An HTML page has no settings of its own.
class THtmlExportUIPackage : public TPartUIPackage {
    QM_CLASS(THtmlExportUIPackage)
};

class THtmlExportController : public TFileExportController {
    QM_CLASS(THtmlExportController)
public:
    void InitUI(TUIPackage*) override { View = std::make_unique<TDataConvertView>(); }
};

}  // namespace qm
