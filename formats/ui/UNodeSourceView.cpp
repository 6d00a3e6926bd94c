#include "formats/ui/UNodeSourceView.h"

#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QTreeWidget>
#include <exception>
#include <filesystem>
#include <optional>
#include <utility>

#include "formats/ui/UDataGridRender.h"
#include "formats/ui/UTxtSourceView.h"
#include "foundation/UFileLineCountCache.h"
#include "foundation/UFileUtil.h"
#include "foundation/UStringUtil.h"
#include "foundation/ui/UQtText.h"
#include "foundation/ui/USlotGuard.h"
#include "foundation/ui/UUIUtil.h"
#include "platform/ui/UCodeEdit.h"
#include "platform/ui/UDialogService.h"
#include "platform/ui/UFileNameEdit.h"
#include "platform/ui/UStringGrid.h"
#include "session/ui/UBackgroundTask.h"
#include "session/ui/UPageReads.h"

namespace qm {

void TNodeSourceUIPackage::BindControls(QWidget* form) {
    DataFileEdit = UUIUtil::FindControlOrRaise<TFileNameEdit>(form, "edtDataFile");
    SheetGrid = UUIUtil::FindControlOrRaise<TStringGrid>(form, "grdSheet");
    RowsLabel = UUIUtil::FindControlOrRaise<QLabel>(form, "lblRows");
    SublevelCombo = UUIUtil::FindControlOrRaise<QComboBox>(form, "cbbSublevel");
    NodesTree = UUIUtil::FindControlOrRaise<QTreeWidget>(form, "tvNodes");
    FileContentEdit = UUIUtil::FindControlOrRaise<TCodeEdit>(form, "edtFileContent");
    ShowAsCombo = UUIUtil::FindControlOrRaise<QComboBox>(form, "cbbShowAs");
    ValueNodeLabel = UUIUtil::FindControlOrRaise<QLabel>(form, "lblValueNode");
    RecordOnCombo = UUIUtil::FindControlOrRaise<QComboBox>(form, "cbbRecordOn");
    if (SetType != "SetType1To1") DataFileEdit->setEnabled(false);
}

// One file read on a background task; the task goes with the job, stopping the read and
// waiting for it.
struct TNodeSourceView::TReadJob {
    ~TReadJob() { UPageReads::SetReading(Page, false); }

    const QWidget* Page = nullptr;  // the page the read is for, only compared
    std::string FileName;
    bool EventsOff = false;  // the view's events state when the read was asked for
    std::shared_ptr<std::string> Found = std::make_shared<std::string>();  // written by the task only
    std::vector<std::pair<QPointer<QWidget>, bool>> Locked;  // controls and their enabled state before
    TBackgroundTask Task;
};

TNodeSourceView::TNodeSourceView(TNodeSourceUIPackage& package, std::string fileWord)
    : DataFileEdit(package.DataFileEdit),
      SheetGrid(package.SheetGrid),
      RowsLabel(package.RowsLabel),
      SublevelCombo(package.SublevelCombo),
      NodesTree(package.NodesTree),
      FileContentEdit(package.FileContentEdit),
      ShowAsCombo(package.ShowAsCombo),
      ValueNodeLabel(package.ValueNodeLabel),
      RecordOnCombo(package.RecordOnCombo),
      FileWord(std::move(fileWord)),
      controls_(package.NodesTree) {
    SetEvent(DataFileEdit, "OnChange", [this](QObject* sender) {
        // A missing file is reported once; the samples would only fail again.
        if (HasFile() && LoadFile()) AfterRead([this, sender] { DoChange(sender); });
    });
    AddControlEvent(DataFileEdit, "OnChange");
    SetEvent(ShowAsCombo, "OnChange", [this](QObject*) { ShowAsChanged(); });
    SetEvent(NodesTree, "OnChange", [this](QObject* sender) { NodeChanged(sender); });
    AddControlEvent(NodesTree, "OnChange");
    SetEvent(SublevelCombo, "OnChange", [this](QObject* sender) {
        if (!HasFile()) return;
        AfterRead([this, sender] {
            RefreshRecordOn();
            DoChange(sender);
        });
    });
    AddControlEvent(SublevelCombo, "OnChange");
    SetEvent(RecordOnCombo, "OnChange", [this](QObject* sender) {
        if (!HasFile()) return;
        AfterRead([this, sender] {
            ShowPreview(true);
            DoChange(sender);
        });
    });
    AddControlEvent(RecordOnCombo, "OnChange");
    // Expanding stays on while a model loads, so restoring a path fills the nodes it passes.
    expanding_ = QObject::connect(NodesTree, &QTreeWidget::itemExpanded, NodesTree,
                                  Guarded([this](QTreeWidgetItem* node) { NodeExpanding(node); }));
    NodesTree->setHeaderHidden(true);
}

TNodeSourceView::~TNodeSourceView() {
    QObject::disconnect(expanding_);
    // Its task stops the read and waits for it.
    read_.reset();
}

bool TNodeSourceView::HasFile() const { return !UStringUtil::Trim(GetFileName()).empty(); }

std::string TNodeSourceView::GetFileName() const { return FromQ(DataFileEdit->fileName()); }

void TNodeSourceView::SetFileName(const std::string& fileName) {
    DataFileEdit->setFileName(ToQ(fileName));
    if (HasFile()) LoadFile();
}

int TNodeSourceView::GetSublevel() const { return SublevelCombo->currentText().toInt(); }

void TNodeSourceView::SetSublevel(int level) {
    if (WaitForRead([this, level] { SetSublevel(level); })) return;
    const int index = SublevelCombo->findText(QString::number(level), Qt::MatchExactly);
    if (index >= 0)
        SublevelCombo->setCurrentIndex(index);
    else
        Dialogs().ShowMessage("Can not set SubLevel to \"" + std::to_string(level) + "\".");
    RefreshRecordOn();
}

std::string TNodeSourceView::GetRecordOn() const { return FromQ(RecordOnCombo->currentText()); }

void TNodeSourceView::SetRecordOn(const std::string& text) {
    if (WaitForRead([this, text] { SetRecordOn(text); })) return;
    const int index = RecordOnCombo->findText(ToQ(text), Qt::MatchFixedString);
    if (index >= 0)
        RecordOnCombo->setCurrentIndex(index);
    else if (!text.empty())
        Dialogs().ShowMessage("Can not set Record On \"" + text + "\".");
    ShowPreview(true);
}

bool TNodeSourceView::LoadFile() {
    const std::string file = GetFileName();
    // The page now shows another file: the read under way and what waited for it go.
    StopRead();
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) {
        Dialogs().ShowMessage(FileWord + ": \"" + file + "\" not exists.");
        UUIUtil::FocusIfEnabled(DataFileEdit);
        return false;
    }
    StartRead(file);
    return true;
}

void TNodeSourceView::StartRead(const std::string& fileName) {
    auto job = std::make_unique<TReadJob>();
    job->FileName = fileName;
    job->EventsOff = EventsDetached;
    job->Page = NodesTree->window();
    UPageReads::SetReading(job->Page, true);
    QObject::connect(&job->Task, &TBackgroundTask::Finished, &job->Task,
                     [this] { RunGuarded([this] { ReadEnded(); }); });
    read_ = std::move(job);
    ShowReading(true);
    // What the page's steps then ask of the file comes from the caches, at once.
    read_->Task.Start([fileName, document = ReadDocument, found = read_->Found] {
        TFileLineCountCache::GetLineCount(fileName);
        if (document) document(fileName, *found);
    });
}

void TNodeSourceView::StopRead() {
    waiting_.clear();
    if (!read_) return;
    ShowReading(false);
    read_.reset();
}

void TNodeSourceView::ReadEnded() {
    ShowReading(false);
    // The job goes here, from its task's Finished, which lets it.
    const std::unique_ptr<TReadJob> done = std::move(read_);
    std::vector<TWaitingStep> steps = std::move(waiting_);
    waiting_.clear();
    // A form already gone has nothing left to show.
    if (!controls_) return;
    const std::exception_ptr failure = done->Task.Failure();
    ReadFound = std::move(*done->Found);
    {
        std::optional<TViewEventsOff> off;
        // After a failed read the new root's selection would parse the file again, on the
        // window's thread, and report the same fault twice.
        if (done->EventsOff || failure) off.emplace(*this);
        UUIUtil::TWaitCursor wait;
        ShowFileSummary();
        BuildTree();
        // Reported as the root's expansion always reported it; what waited for the document is not done.
        if (failure) std::rethrow_exception(failure);
        ExpandRootAndSelect();
    }
    for (TWaitingStep& waiting : steps) {
        std::optional<TViewEventsOff> off;
        if (waiting.EventsOff) off.emplace(*this);
        // A step may start another read; the steps after it wait for that one.
        AfterRead(waiting.Step);
    }
}

bool TNodeSourceView::WaitForRead(std::function<void()> step) {
    if (!read_) return false;
    waiting_.push_back({std::move(step), EventsDetached});
    return true;
}

void TNodeSourceView::AfterRead(std::function<void()> step) {
    if (!WaitForRead(step)) step();
}

std::vector<QWidget*> TNodeSourceView::ReadLockedControls() const {
    return {NodesTree, SublevelCombo, RecordOnCombo, SheetGrid};
}

void TNodeSourceView::ShowReading(bool reading) {
    if (!controls_ || !read_) return;
    TReadJob& job = *read_;
    if (!reading) {
        for (const auto& [control, enabled] : job.Locked)
            if (control) control->setEnabled(enabled);
        job.Locked.clear();
        RowsLabel->setText(rowsText_);
        return;
    }
    for (QWidget* control : ReadLockedControls()) {
        job.Locked.emplace_back(control, control->isEnabled());
        control->setEnabled(false);
    }
    rowsText_ = RowsLabel->text();
    RowsLabel->setText("Reading \"" + QFileInfo(ToQ(job.FileName)).fileName() + "\" ...");
}

void TNodeSourceView::ShowFileSummary() {
    const std::string file = GetFileName();
    FileContentEdit->setText(ToQ(UFileUtil::GetFileSummary(file, TFileLineCountCache::GetLineCount(file))));
}

void TNodeSourceView::ShowAsChanged() {
    const bool tree = ShowAsCombo->currentText() == "Struct";
    NodesTree->setVisible(tree);
    FileContentEdit->setVisible(!tree);
}

void TNodeSourceView::NodeExpanding(QTreeWidgetItem* node) {
    FillChildren(node);
    NodesTree->setCurrentItem(node);
}

QTreeWidgetItem* TNodeSourceView::AddNode(QTreeWidget* tree, QTreeWidgetItem* parent, const std::string& text) {
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
    item->setText(0, ToQ(text));
    item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    return item;
}

QTreeWidgetItem* TNodeSourceView::FindChild(QTreeWidgetItem* node, const std::string& text) {
    for (int i = 0; i < node->childCount(); ++i)
        if (node->child(i)->text(0) == ToQ(text)) return node->child(i);
    return nullptr;
}

void TNodeSourceView::ShowRows(TDataReader& reader, const std::string& valueNode, std::int64_t rows) {
    ValueNodeLabel->setText(ToQ(valueNode));
    RowsLabel->setText(ToQ(std::to_string(rows) + " Rows"));
    UDataGridRender::RenderPreview(*SheetGrid, reader, PreviewRows);
}

void TNodeSourceView::SetRecordOnChoices(const TStringList& choices) {
    RecordOnCombo->clear();
    for (std::size_t i = 0; i < choices.Count(); ++i) RecordOnCombo->addItem(ToQ(choices[i]));
    RecordOnCombo->setCurrentIndex(-1);
}

bool TNodeSourceView::Validate() {
    if (read_) {
        Dialogs().ShowMessage("The file is still being read. Please wait.");
        return false;
    }
    if (!DataFileEdit->isEnabled()) return true;
    const std::string file = GetFileName();
    std::error_code ec;
    if (file.empty()) {
        Dialogs().ShowMessage("Please select data file.");
    } else if (!std::filesystem::is_regular_file(file, ec)) {
        Dialogs().ShowMessage(FileWord + ": \"" + file + "\" not exists.");
    } else {
        return true;
    }
    UUIUtil::FocusIfEnabled(DataFileEdit);
    return false;
}

}  // namespace qm
