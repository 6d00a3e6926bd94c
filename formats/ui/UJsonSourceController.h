#pragma once
#include <string>

#include "formats/UJsonReader.h"
#include "formats/UJsonSourceOptions.h"
#include "formats/ui/UNodeSourceView.h"
#include "session/ui/USourceController.h"

class QComboBox;

namespace qm {

class TJsonSourceUIPackage;

// The JSON page: the root "{}" (or "[]" for an array or one object per
// line), members by name, array elements as "{}" nodes.
class TJsonSourceView : public TNodeSourceView {
    QM_CLASS(TJsonSourceView)
public:
    explicit TJsonSourceView(TJsonSourceUIPackage& package);

    // Stores the path and walks the tree along it.
    void SetDataItem(const std::string& path);
    std::string GetArrayDataMode() const;
    // An unlisted mode: "Can not set Array Data "<text>".".
    void SetArrayDataMode(const std::string& mode);
    // "[]" for a file that starts with a bracket or holds objects one after another, else "{}".
    // Reads the file's first lines: on the read's thread.
    static std::string RootText(const std::string& file);
    // "{}" or "[]" for the root; "^<i>" for an element, "|<name>" for a member.
    static std::string NodePath(QTreeWidgetItem* node);
    void SelectPath();

    void FillChildren(QTreeWidgetItem* node) override;
    void BuildTree() override;
    void ExpandRootAndSelect() override;
    void ShowPreview(bool withRecordOn) override;
    void RefreshRecordOn() override;
    void NodeChanged(QObject* sender) override;

    QComboBox* ArrayDataModeCombo;
    TJsonReader Reader;  // the page's own, reopened for every preview

protected:
    std::vector<QWidget*> ReadLockedControls() const override;
};

class TJsonSourceController : public TSourceController {
    QM_CLASS(TJsonSourceController)
public:
    void SetModel(TDataConvertModel* model) override;
    void InitUI(TUIPackage* package) override;
    void LoadSessionOptions() override;
    void SaveSessionOptions() override;
    void SetSourceItem(const std::string& name) override;
    TJsonSourceView& JsonView() const { return static_cast<TJsonSourceView&>(*View); }

    TJsonSourceOptions* JsonOptions = nullptr;
};

}  // namespace qm
