#include "excel/component/ui/UExcelSourceView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <atomic>
#include <exception>
#include <filesystem>
#include <optional>

#include "excel/component/UNativeExcelObject.h"
#include "excel/component/ui/UExcelSourceUIPackage.h"
#include "formats/ui/UDataGridRender.h"
#include "formats/ui/UTxtSourceView.h"
#include "foundation/UCancel.h"
#include "foundation/UFileUtil.h"
#include "foundation/UStringUtil.h"
#include "foundation/ui/UQtText.h"
#include "foundation/ui/USlotGuard.h"
#include "foundation/ui/UUIUtil.h"
#include "platform/ui/UDialogService.h"
#include "platform/ui/UFileNameEdit.h"
#include "platform/ui/UStringGrid.h"
#include "session/ui/UBackgroundTask.h"
#include "session/ui/UPageReads.h"

namespace qm {

namespace {

bool IsFile(const std::string& name) {
    std::error_code ec;
    return std::filesystem::is_regular_file(name, ec);
}

}  // namespace

// One workbook read on a background task. The job owns the reader the work uses; its task
// goes first when the job goes (it is declared last), so nothing the work touches dies before it.
struct TExcelSourceView::TReadJob {
    ~TReadJob() { Unregister(); }
    // The wizard waits for the page only while this is the read the page shows.
    void Unregister() {
        if (Page) UPageReads::SetReading(Page, false);
        Page = nullptr;
    }

    const QWidget* Page = nullptr;  // the page the read is for, only compared
    std::string FileName;
    std::unique_ptr<TAdaptiveExcelReader> Reader;
    // What the read opens, with the file's stamp noted before it.
    std::shared_ptr<TRunHolder> Sources = std::make_shared<TRunHolder>(TRunHolder::TCurrent::No);
    bool EventsOff = false;  // the view's events state when the read was asked for
    std::atomic<int> Permille{-1};  // the read's share done; -1: the read does not tell
    std::atomic<bool> ShowPosted{false};
    TBackgroundTask Task;

    // On the task's thread.
    void Run() {
        auto* native = dynamic_cast<TNativeExcelObject*>(Reader->NativeObject.get());
        try {
            Sources->NoteStamp(FileName);
            Reader->Holder = Sources;
            Reader->SetFileName(FileName);
            Reader->OpenWorkbook(FileName);
        } catch (...) {
            if (native) native->OnReadProgress = nullptr;
            throw;
        }
        // The page reads on from the kept workbook on the GUI thread, without this job.
        if (native) native->OnReadProgress = nullptr;
    }
};

TExcelSourceView::TExcelSourceView(TExcelSourceUIPackage& package)
    : DataFileEdit(package.DataFileEdit),
      SheetCombo(package.SheetCombo),
      RowsLabel(package.RowsLabel),
      HeaderCheck(package.HeaderCheck),
      SheetGrid(package.SheetGrid),
      ReadLabel(package.ReadLabel),
      ReadProgress(package.ReadProgress),
      MakeReader([] { return std::make_unique<TAdaptiveExcelReader>(); }),
      controls_(package.SheetCombo) {
    SetEvent(SheetCombo, "OnChange", [this](QObject* sender) { SheetChanged(sender); });
    AddControlEvent(SheetCombo, "OnChange");
    SetEvent(HeaderCheck, "OnClick", [this](QObject* sender) { HeaderClicked(sender); });
    AddControlEvent(HeaderCheck, "OnClick");
    if (DataFileEdit) {
        SetEvent(DataFileEdit, "OnChange", [this](QObject*) { FileChanged(); });
        AddControlEvent(DataFileEdit, "OnChange");
    }
}

TExcelSourceView::~TExcelSourceView() {
    // Each job's task gives its read up and waits for it.
    read_.reset();
    dropped_.clear();
}

void TExcelSourceView::ShowReading(bool reading) {
    if (!controls_) return;
    SheetCombo->setEnabled(!reading);
    HeaderCheck->setEnabled(!reading);
    SheetGrid->setEnabled(!reading);
    ReadLabel->setVisible(reading);
    ReadProgress->setVisible(reading);
    if (!reading) return;
    ReadLabel->setText("Reading \"" + QFileInfo(ToQ(read_->FileName)).fileName() + "\" ...");
    ReadProgress->setRange(0, 0);
}

void TExcelSourceView::StartRead(const std::string& fileName) {
    auto job = std::make_unique<TReadJob>();
    job->FileName = fileName;
    job->EventsOff = EventsDetached;
    job->Reader = MakeReader();
    TReadJob* run = job.get();
    // The page's controls live on the form; a form gone takes nothing with it that the job shows.
    const QPointer<QProgressBar> bar(ReadProgress);
    auto* native = dynamic_cast<TNativeExcelObject*>(run->Reader->NativeObject.get());
    if (native) {
        native->OnReadProgress = [run, bar](double share) {
            run->Permille = static_cast<int>(share * 1000);
            if (!run->ShowPosted.exchange(true))
                run->Task.Post([run, bar] {
                    run->ShowPosted = false;
                    if (!bar) return;
                    bar->setRange(0, 1000);
                    bar->setValue(run->Permille);
                });
            return !UCancel::Requested();
        };
    }
    QObject::connect(&run->Task, &TBackgroundTask::Finished, &run->Task,
                     [this, run] { RunGuarded([this, run] { ReadEnded(run); }); });
    run->Page = SheetCombo->window();
    UPageReads::SetReading(run->Page, true);
    read_ = std::move(job);
    ShowReading(true);
    run->Task.Start([run] { run->Run(); });
}

void TExcelSourceView::ReadEnded(TReadJob* run) {
    // A job goes here, from its task's Finished, which lets it.
    if (read_.get() != run) {
        std::erase_if(dropped_, [run](const std::unique_ptr<TReadJob>& job) { return job.get() == run; });
        return;
    }
    const std::unique_ptr<TReadJob> job = std::move(read_);
    job->Unregister();
    // A form already gone has nothing left to show.
    if (controls_) FinishRead(*job);
}

void TExcelSourceView::FinishRead(TReadJob& job) {
    ShowReading(false);
    const std::exception_ptr failure = job.Task.Failure();
    if (!failure) {
        Reader = std::move(job.Reader);
        sources_ = job.Sources;
    }
    std::vector<TWaitingStep> steps = std::move(waiting_);
    waiting_.clear();
    // Shown as a failing open always was; what waited for the workbook is not done.
    if (failure) std::rethrow_exception(failure);
    if (OnWorkbookRead) OnWorkbookRead(*Reader);
    const TStringList& names = Reader->GetSheetNames();
    {
        TViewEventsOff off(*this);
        SheetCombo->clear();
        for (const std::string& name : names) SheetCombo->addItem(ToQ(name));
        if (!names.Empty()) {
            SheetCombo->insertItem(0, "All");
            SheetCombo->setCurrentIndex(1);
        }
    }
    {
        std::optional<TViewEventsOff> off;
        if (job.EventsOff) off.emplace(*this);
        SheetChanged(SheetCombo);
    }
    for (TWaitingStep& waiting : steps) {
        std::optional<TViewEventsOff> off;
        if (waiting.EventsOff) off.emplace(*this);
        // A step may start another read; the steps after it wait for that one.
        if (!WaitForRead(waiting.Step)) waiting.Step();
    }
}

bool TExcelSourceView::RereadChangedFile() {
    auto* native = Reader ? dynamic_cast<TNativeExcelObject*>(Reader->NativeObject.get()) : nullptr;
    // Only a workbook the page shows; a failed read is not tried again by a click.
    if (!native || Reader->ExcelObject != native || SheetCombo->count() == 0) return false;
    const std::string file = Reader->FileName;
    const std::string now = UFileUtil::SettledFileStamp(file);
    if (now.empty() ? IsFile(file) : now == sources_->NotedStamp(file)) return false;
    // The item's model may hold the same holder: nobody takes the old read any more.
    sources_->Drop(file);
    const std::string sheet = GetSheetText();
    const bool header = GetHeader();
    ClearPage();
    LoadFile();
    // A file gone has been reported; the page stays empty.
    if (!Reading()) return true;
    if (!sheet.empty()) SelectSheetByName(sheet);
    SetHeader(header);
    return true;
}

bool TExcelSourceView::WaitForRead(std::function<void()> step) {
    if (!read_) return false;
    waiting_.push_back({std::move(step), EventsDetached});
    return true;
}

std::string TExcelSourceView::GetFileName() const {
    return DataFileEdit ? FromQ(DataFileEdit->fileName()) : std::string();
}

std::string TExcelSourceView::GetSheetText() const { return FromQ(SheetCombo->currentText()); }

bool TExcelSourceView::GetHeader() const { return HeaderCheck->isChecked(); }

void TExcelSourceView::FileChanged() {
    if (UStringUtil::Trim(GetFileName()).empty()) return;
    ClearPage();
    LoadFile();
}

void TExcelSourceView::ClearPreview() {
    RowsLabel->clear();
    SheetGrid->setRowCount(0);
    SheetGrid->setColCount(0);
}

void TExcelSourceView::ClearPage() {
    TViewEventsOff off(*this);
    SheetCombo->clear();
    HeaderCheck->setChecked(false);
    ClearPreview();
}

void TExcelSourceView::MissingFile(const std::string& fileName) {
    Dialogs().ShowMessage("Excel File: \"" + fileName + "\" not exists.");
}

void TExcelSourceView::LoadFile() {
    const std::string file = GetFileName();
    if (UStringUtil::Trim(file).empty()) return;
    // The page now shows another file: the read under way and what waited for it are dropped.
    if (read_) {
        read_->Task.Cancel();
        read_->Unregister();
        dropped_.push_back(std::move(read_));
        ShowReading(false);
    }
    waiting_.clear();
    if (!IsFile(file)) {
        MissingFile(file);
        return;
    }
    StartRead(file);
}

void TExcelSourceView::SheetChanged(QObject* sender) {
    if (WaitForRead([this, sender] { SheetChanged(sender); })) return;
    ClearPreview();
    if (SheetCombo->currentIndex() < 0 || !Reader || RereadChangedFile()) return;
    UUIUtil::TWaitCursor wait;
    Reader->SelectSheet(GetSheetText());
    const bool guess = Reader->GuessHeader();
    if (guess == HeaderCheck->isChecked()) {
        RefreshPreview();
        DoChange(sender);
    } else {
        // The box's own click event shows the rows.
        HeaderCheck->setChecked(guess);
    }
}

void TExcelSourceView::HeaderClicked(QObject* sender) {
    if (WaitForRead([this, sender] { HeaderClicked(sender); })) return;
    // The new read tells of the change once it is shown.
    if (Reader && RereadChangedFile()) return;
    {
        UUIUtil::TWaitCursor wait;
        RefreshPreview();
    }
    DoChange(sender);
}

void TExcelSourceView::RefreshPreview() {
    if (WaitForRead([this] { RefreshPreview(); })) return;
    if (SheetCombo->count() == 0 || !Reader || RereadChangedFile()) return;
    TAdaptiveExcelReader& reader = *Reader;
    reader.SetFileName(GetFileName());
    reader.SetSheetName(GetSheetText());
    reader.SetHasHeader(HeaderCheck->isChecked());
    reader.Open();
    try {
        RowsLabel->setText(ToQ(std::to_string(reader.GetRowCount()) + " Rows"));
        UDataGridRender::RenderPreview(*SheetGrid, reader, PreviewRows);
    } catch (...) {
        reader.Close();
        throw;
    }
    reader.Close();
}

void TExcelSourceView::SetFileName(const std::string& fileName) {
    ClearPage();
    if (DataFileEdit) {
        TViewEventsOff off(*this);
        DataFileEdit->setFileName(ToQ(fileName));
    }
    LoadFile();
}

void TExcelSourceView::SetHeader(bool header) {
    if (WaitForRead([this, header] { SetHeader(header); })) return;
    HeaderCheck->setChecked(header);
    UUIUtil::TWaitCursor wait;
    RefreshPreview();
}

void TExcelSourceView::SelectSheetByName(const std::string& name) {
    if (WaitForRead([this, name] { SelectSheetByName(name); })) return;
    int index = SheetCombo->findText(ToQ(name), Qt::MatchFixedString);
    if (index < 0) {
        std::string other = name;
        if (const std::size_t at = other.find('$'); at == std::string::npos)
            other += '$';
        else
            other.erase(at, 1);
        index = SheetCombo->findText(ToQ(other), Qt::MatchFixedString);
    }
    if (index >= 0) {
        SheetCombo->setCurrentIndex(index);
        return;
    }
    Dialogs().ShowMessage("Sheet: \"" + name + "\" not exists.");
    SheetCombo->setCurrentIndex(-1);
    ClearPreview();
    UUIUtil::FocusIfEnabled(SheetCombo);
}

bool TExcelSourceView::Validate() {
    if (read_) {
        Dialogs().ShowMessage("The workbook is still being read. Please wait.");
        return false;
    }
    if (!DataFileEdit || !DataFileEdit->isEnabled()) return true;
    const std::string file = GetFileName();
    if (file.empty()) {
        Dialogs().ShowMessage("Please select data file.");
        UUIUtil::FocusIfEnabled(DataFileEdit);
        return false;
    }
    if (!IsFile(file)) {
        MissingFile(file);
        return false;
    }
    return true;
}

}  // namespace qm
