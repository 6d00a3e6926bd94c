#pragma once
#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/URunHolder.h"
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
// A file is read (its line count, its document) on a background task so the
// window stays live: the page shows that it reads, and what is asked of it
// meanwhile (a path, a depth, a Record On) waits for the read. Another file,
// or the page going away, stops the read under way and waits for it. After the
// read the page's own steps (the summary, the tree, the root, then each step
// that waited) run one event each, so that the window turns between them; the
// page stays locked as reading until the last has run.
class TNodeSourceView : public TDataConvertView {
    QM_CLASS(TNodeSourceView)
public:
    static constexpr int PreviewRows = 20;

    // fileWord: "Xml File" or "Json File", the start of the missing-file message.
    TNodeSourceView(TNodeSourceUIPackage& package, std::string fileWord);
    ~TNodeSourceView() override;

    // No file: "Please select data file."; a missing one: "<word>: "<f>" not exists."; while
    // the file is read, a request to wait.
    bool Validate() override;
    // The page's file is being read, or the steps after its read are still to run.
    bool Reading() const;
    // What the page opened of its file (the document, the line count), made once by the read and
    // handed to the page's readers; a new read of the file starts a new one.
    const std::shared_ptr<TRunHolder>& Sources() const { return sources_; }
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

    // Reads the file on the background task, then shows the summary of the
    // file, the root node, its children; false for a missing file (reported).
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
    // On the read's thread, after the line count: the view's document into the read's holder;
    // what it puts in found lands in ReadFound before the tree is built, also when the document
    // then fails. It must not reach the view, which may go while it runs.
    std::function<void(const std::string& fileName, const std::shared_ptr<TRunHolder>& holder, std::string& found)>
        ReadDocument;
    // What ReadDocument found of the file last read.
    std::string ReadFound;
    // During a read the step waits for it (in the view's events state of now); false: run it.
    bool WaitForRead(std::function<void()> step);
    // The step now, or once the read has landed.
    void AfterRead(std::function<void()> step);
    // Inside a step after the read: the step in the event after this one, ahead of the steps
    // left; otherwise now. Splits a long step so that the window turns in its middle.
    void NextStep(std::function<void()> step);
    // Inside a step after the read: work on the read's thread while the page stays locked (it
    // may use what the steps use: they wait), then `then` as the next step, ahead of the steps
    // left (what escaped work is raised there); otherwise both now.
    void OffThreadStep(std::function<void()> work, std::function<void()> then);
    // Stops the read and its steps' work and waits for them: a view whose work uses its own
    // members calls it before they go.
    void EndRead();
    // The page's controls that wait with it while a file is read.
    virtual std::vector<QWidget*> ReadLockedControls() const;
    // setEnabled, or for a control locked by a read, the state it takes when the read's steps end.
    void SetControlEnabled(QWidget* control, bool enabled);

private:
    struct TReadJob;
    struct TWaitingStep {
        std::function<void()> Step;
        bool EventsOff;
    };
    void StartRead(const std::string& fileName);
    // Stops the read under way and waits for it; what waited for it is dropped (unless a step
    // after the read stops it: the steps after that one wait for the read it starts).
    void StopRead();
    void ReadEnded();
    // The next step after the read, in an event of its own.
    void PostNextStep();
    void RunNextStep();
    void ShowReading(bool reading);

    QMetaObject::Connection expanding_;
    std::unique_ptr<TReadJob> read_;
    // Shared with the read's thread, which may still fill a holder the page has given up.
    std::shared_ptr<TRunHolder> sources_ = std::make_shared<TRunHolder>(TRunHolder::TCurrent::No);
    std::deque<TWaitingStep> waiting_;
    bool inStep_ = false;          // a step after the read runs
    std::size_t stepWaits_ = 0;    // steps that the running step made wait, ahead of the rest
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // an event posted outlives the view
    QPointer<QObject> controls_;  // the form's tree: null once the form has gone
    QString rowsText_;            // lblRows before it told of the read
    QString readingText_;         // what lblRows tells of the read
};

}  // namespace qm
