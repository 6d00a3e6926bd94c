#pragma once
#include <QMetaObject>
#include <string>

#include "foundation/UStringList.h"
#include "session/ui/UDataConvertView.h"
#include "session/ui/USourceUIPackage.h"

class QComboBox;
class QLabel;
class QTreeWidget;
class QTreeWidgetItem;

namespace qm {

class TCodeEdit;
class TDataReader;
class TFileNameEdit;
class TStringGrid;

// The controls the XML and JSON pages share: the file, the tree of its nodes
// or its text, the depth, the Record On choice and the preview.
class TNodeSourceUIPackage : public TSourceUIPackage {
    QM_CLASS(TNodeSourceUIPackage)
public:
    // Inside a set the file edit is disabled: the file comes from the set.
    void BindControls(QWidget* form) override;

    TFileNameEdit* DataFileEdit = nullptr;
    TStringGrid* SheetGrid = nullptr;
    QLabel* RowsLabel = nullptr;
    QComboBox* SublevelCombo = nullptr;
    QTreeWidget* NodesTree = nullptr;
    TCodeEdit* FileContentEdit = nullptr;
    QComboBox* ShowAsCombo = nullptr;
    QLabel* ValueNodeLabel = nullptr;
    QComboBox* RecordOnCombo = nullptr;
};

// What the XML and JSON page views share. Nodes are filled when first
// expanded; the file's own text is a summary (its head and tail), never the
// whole of a large file.
class TNodeSourceView : public TDataConvertView {
    QM_CLASS(TNodeSourceView)
public:
    static constexpr int PreviewRows = 20;

    // fileWord: "Xml File" or "Json File", the start of the missing-file message.
    TNodeSourceView(TNodeSourceUIPackage& package, std::string fileWord);
    ~TNodeSourceView() override;

    // No file: "Please select data file."; a missing one: "<word>: "<f>" not exists.".
    bool Validate() override;
    std::string GetFileName() const;
    // The name into the edit, then the file loaded.
    void SetFileName(const std::string& fileName);
    const std::string& GetDataItem() const { return DataItem; }
    int GetSublevel() const;
    // An unlisted level: "Can not set SubLevel to "<n>".".
    void SetSublevel(int level);
    std::string GetRecordOn() const;
    // An unlisted text: "Can not set Record On "<text>".".
    void SetRecordOn(const std::string& text);

    // The summary of the file, the root node, its children; false for a
    // missing file (reported).
    bool LoadFile();
    void ShowFileSummary();
    void ShowAsChanged();

    // The node's children, filled once.
    virtual void FillChildren(QTreeWidgetItem* node) = 0;
    virtual void BuildTree() = 0;
    virtual void ExpandRootAndSelect() = 0;
    // The reader over the current choice shows its rows; recordOn off: without RecordOn.
    virtual void ShowPreview(bool withRecordOn) = 0;
    // A new node, depth or array mode: the preview, and new Record On choices.
    virtual void RefreshRecordOn() = 0;
    virtual void NodeChanged(QObject* sender) = 0;

    // Adds a child marked as having children.
    static QTreeWidgetItem* AddNode(QTreeWidget* tree, QTreeWidgetItem* parent, const std::string& text);
    static QTreeWidgetItem* FindChild(QTreeWidgetItem* node, const std::string& text);
    // The reader's rows into the grid and labels.
    void ShowRows(TDataReader& reader, const std::string& valueNode, std::int64_t rows);
    // The Record On choices, none selected.
    void SetRecordOnChoices(const TStringList& choices);

    TFileNameEdit* DataFileEdit;
    TStringGrid* SheetGrid;
    QLabel* RowsLabel;
    QComboBox* SublevelCombo;
    QTreeWidget* NodesTree;
    TCodeEdit* FileContentEdit;
    QComboBox* ShowAsCombo;
    QLabel* ValueNodeLabel;
    QComboBox* RecordOnCombo;
    std::string FileWord;
    std::string DataItem;

protected:
    bool HasFile() const;
    void NodeExpanding(QTreeWidgetItem* node);

private:
    QMetaObject::Connection expanding_;
};

}  // namespace qm
