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
#include "foundation/UFileReader.h"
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
    bool Finishing = false;  // the read has ended; its steps run
    std::shared_ptr<std::string> Found = std::make_shared<std::string>();  // written by the task only
    std::shared_ptr<std::optional<std::string>> Summary = std::make_shared<std::optional<std::string>>();  // likewise
    std::vector<std::pair<QPointer<QWidget>, bool>> Locked;  // controls and their enabled state before
    TBackgroundTask Task;
    TBackgroundTask StepWork;  // a step's work off the window's thread; the steps wait for it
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
    alive_.reset();
    // Its task stops the read and waits for it.
    read_.reset();
}

bool TNodeSourceView::Reading() const { return read_ && !(read_->Finishing && inStep_); }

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
    QObject::connect(&job->StepWork, &TBackgroundTask::Finished, &job->StepWork, [this] { PostNextStep(); });
    read_ = std::move(job);
    ShowReading(true);
    // What the page's steps then ask of the file comes from the read's holder, at once; the file
    // is opened afresh for each read.
    sources_ = std::make_shared<TRunHolder>(TRunHolder::TCurrent::No);
    read_->Task.Start([fileName, document = ReadDocument, found = read_->Found, summary = read_->Summary,
                       holder = sources_] {
        // The run the wizard starts takes what the page read only while the file stays as it was.
        holder->NoteStamp(fileName);
        const std::int64_t lines = TFileReader::CountLines(fileName, holder.get());
        // The file's head and tail too; what fails here the page meets again and reports.
        try {
            *summary = UFileUtil::GetFileSummary(fileName, lines);
        } catch (const std::exception&) {
            summary->reset();
        }
        if (document) document(fileName, holder, *found);
    });
}

void TNodeSourceView::StopRead() {
    if (!inStep_) waiting_.clear();
    if (!read_) return;
    ShowReading(false);
    read_.reset();
}

void TNodeSourceView::EndRead() { read_.reset(); }

void TNodeSourceView::ReadEnded() {
    // A form already gone has nothing left to show.
    if (!controls_) {
        waiting_.clear();
        read_.reset();
        return;
    }
    TReadJob& job = *read_;
    job.Finishing = true;
    const std::exception_ptr failure = job.Task.Failure();
    ReadFound = std::move(*job.Found);
    // After a failed read the new root's selection would parse the file again, on the window's
    // thread, and report the same fault twice.
    const bool off = job.EventsOff || failure;
    // Ahead of what waited for the read; each in an event of its own.
    waiting_.push_front({[this] { ExpandRootAndSelect(); }, off});
    waiting_.push_front({[this, failure] {
                             BuildTree();
                             if (!failure) return;
                             // Reported as the root's expansion always reported it; what waited
                             // for the document is not done.
                             waiting_.clear();
                             std::rethrow_exception(failure);
                         },
                         off});
    waiting_.push_front({[this, summary = std::move(*job.Summary)] {
                             if (summary)
                                 FileContentEdit->setText(ToQ(*summary));
                             else
                                 ShowFileSummary();
                         },
                         off});
    PostNextStep();
}

void TNodeSourceView::PostNextStep() {
    // The job tells this read's steps from those of a read started since.
    QMetaObject::invokeMethod(
        NodesTree,
        [this, alive = std::weak_ptr<bool>(alive_), job = read_.get()] {
            if (alive.expired() || read_.get() != job) return;
            RunGuarded([this] { RunNextStep(); });
        },
        Qt::QueuedConnection);
}

void TNodeSourceView::RunNextStep() {
    TReadJob* const job = read_.get();
    if (!waiting_.empty()) {
        TWaitingStep waiting = std::move(waiting_.front());
        waiting_.pop_front();
        inStep_ = true;
        stepWaits_ = 0;
        try {
            std::optional<TViewEventsOff> off;
            if (waiting.EventsOff) off.emplace(*this);
            UUIUtil::TWaitCursor wait;
            waiting.Step();
        } catch (...) {
            inStep_ = false;
            // What follows a failed step is dropped, as it was when the steps ran in one go.
            if (read_.get() == job) {
                waiting_.clear();
                StopRead();
            } else {
                waiting_.erase(waiting_.begin() + static_cast<std::ptrdiff_t>(stepWaits_), waiting_.end());
            }
            throw;
        }
        inStep_ = false;
        if (read_.get() != job) {
            // The step started another read: the steps left wait for it. It stopped this one
            // without a new one: they run now.
            if (read_) return;
            std::deque<TWaitingStep> steps = std::move(waiting_);
            waiting_.clear();
            for (TWaitingStep& step : steps) {
                std::optional<TViewEventsOff> off;
                if (step.EventsOff) off.emplace(*this);
                AfterRead(step.Step);
            }
            return;
        }
        // A step's work runs: its end posts the next step.
        if (job->StepWork.Running()) return;
        if (!waiting_.empty()) return PostNextStep();
    }
    ShowReading(false);
    read_.reset();
}

bool TNodeSourceView::WaitForRead(std::function<void()> step) {
    if (!Reading()) return false;
    TWaitingStep waiting{std::move(step), EventsDetached};
    // A step that started another read: what it asks waits ahead of the steps left.
    if (inStep_)
        waiting_.insert(waiting_.begin() + static_cast<std::ptrdiff_t>(stepWaits_++), std::move(waiting));
    else
        waiting_.push_back(std::move(waiting));
    return true;
}

void TNodeSourceView::AfterRead(std::function<void()> step) {
    if (!WaitForRead(step)) step();
}

void TNodeSourceView::NextStep(std::function<void()> step) {
    if (!inStep_ || !read_ || !read_->Finishing) return step();
    waiting_.insert(waiting_.begin() + static_cast<std::ptrdiff_t>(stepWaits_++), {std::move(step), EventsDetached});
}

void TNodeSourceView::OffThreadStep(std::function<void()> work, std::function<void()> then) {
    if (!inStep_ || !read_ || !read_->Finishing || read_->StepWork.Running()) {
        work();
        return then();
    }
    TBackgroundTask& task = read_->StepWork;
    NextStep([&task, then = std::move(then)] {
        if (task.Failure()) std::rethrow_exception(task.Failure());
        then();
    });
    task.Start(std::move(work));
}

std::vector<QWidget*> TNodeSourceView::ReadLockedControls() const {
    return {NodesTree, SublevelCombo, RecordOnCombo, SheetGrid};
}

void TNodeSourceView::SetControlEnabled(QWidget* control, bool enabled) {
    if (read_)
        for (auto& [locked, was] : read_->Locked)
            if (locked == control) {
                was = enabled;
                return;
            }
    control->setEnabled(enabled);
}

void TNodeSourceView::ShowReading(bool reading) {
    if (!controls_ || !read_) return;
    TReadJob& job = *read_;
    if (!reading) {
        for (const auto& [control, enabled] : job.Locked)
            if (control) control->setEnabled(enabled);
        job.Locked.clear();
        // Unless a step after the read has shown its rows.
        if (RowsLabel->text() == readingText_) RowsLabel->setText(rowsText_);
        return;
    }
    for (QWidget* control : ReadLockedControls()) {
        job.Locked.emplace_back(control, control->isEnabled());
        control->setEnabled(false);
    }
    rowsText_ = RowsLabel->text();
    readingText_ = "Reading \"" + QFileInfo(ToQ(job.FileName)).fileName() + "\" ...";
    RowsLabel->setText(readingText_);
}

void TNodeSourceView::ShowFileSummary() {
    const std::string file = GetFileName();
    FileContentEdit->setText(ToQ(UFileUtil::GetFileSummary(file, TFileReader::CountLines(file, Sources().get()))));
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
    if (Reading()) {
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
