#include "excel/component/ui/UExcelSourceView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <atomic>
#include <exception>
#include <filesystem>
#include <optional>
#include <thread>
#include <tuple>

#include "excel/component/UNativeExcelObject.h"
#include "excel/component/ui/UExcelSourceUIPackage.h"
#include "formats/ui/UDataGridRender.h"
#include "formats/ui/UTxtSourceView.h"
#include "foundation/ULogger.h"
#include "foundation/UStringUtil.h"
#include "foundation/ui/UQtText.h"
#include "foundation/ui/USlotGuard.h"
#include "foundation/ui/UUIUtil.h"
#include "platform/ui/UDialogService.h"
#include "platform/ui/UFileNameEdit.h"
#include "platform/ui/UStringGrid.h"

namespace qm {

namespace {

bool IsFile(const std::string& name) {
    std::error_code ec;
    return std::filesystem::is_regular_file(name, ec);
}

// Keeps what a worker thread logs, to be logged in order on the GUI thread, which owns the
// appenders.
class TKeptLog : public TLogSink {
public:
    void Take(TLogger& logger, int level, std::string_view message) override {
        lines_.emplace_back(&logger, level, std::string(message));
    }
    void Replay() const {
        for (const auto& [logger, level, message] : lines_) logger->Log(level, message);
    }

private:
    std::vector<std::tuple<TLogger*, int, std::string>> lines_;
};

constexpr int PollMs = 40;

}  // namespace

// One workbook read on a worker thread. The job owns the reader the worker uses and joins the
// worker when it goes, so nothing the worker touches dies before it.
struct TExcelSourceView::TReadJob {
    std::string FileName;
    std::unique_ptr<TAdaptiveExcelReader> Reader;
    bool EventsOff = false;  // the view's events state when the read was asked for
    std::atomic<bool> Cancelled{false};
    std::atomic<bool> Done{false};
    std::atomic<int> Permille{-1};  // -1: the read does not tell
    std::exception_ptr Failure;
    TKeptLog Log;
    std::thread Worker;

    ~TReadJob() {
        Cancelled = true;
        if (Worker.joinable()) Worker.join();
    }

    void Run() {
        TLogger::SetThreadSink(&Log);
        auto* native = dynamic_cast<TNativeExcelObject*>(Reader->NativeObject.get());
        if (native) {
            native->OnReadProgress = [this](double share) {
                Permille = static_cast<int>(share * 1000);
                return !Cancelled.load();
            };
        }
        try {
            Reader->SetFileName(FileName);
            Reader->OpenWorkbook(FileName);
        } catch (...) {
            Failure = std::current_exception();
        }
        // The page reads on from the kept workbook on the GUI thread, without this job.
        if (native) native->OnReadProgress = nullptr;
        TLogger::SetThreadSink(nullptr);
        Done = true;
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
      MakeReader([] { return std::make_unique<TAdaptiveExcelReader>(); }) {
    poll_ = new QTimer(SheetCombo);
    poll_->setInterval(PollMs);
    QObject::connect(poll_, &QTimer::timeout, poll_, [this] { RunGuarded([this] { PollReads(); }); });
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
    delete poll_.data();
    // Each job gives its read up and waits for its worker.
    read_.reset();
    dropped_.clear();
}

void TExcelSourceView::ShowReading(bool reading) {
    // A form already gone has taken the timer with it; nothing is left to show.
    if (!poll_) return;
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
    job->Worker = std::thread([run] { run->Run(); });
    read_ = std::move(job);
    ShowReading(true);
    if (poll_) poll_->start();
}

void TExcelSourceView::PollReads() {
    std::erase_if(dropped_, [](const std::unique_ptr<TReadJob>& job) { return job->Done.load(); });
    if (read_ && !read_->Done) {
        if (const int permille = read_->Permille; permille >= 0) {
            ReadProgress->setRange(0, 1000);
            ReadProgress->setValue(permille);
        }
    } else if (read_) {
        std::unique_ptr<TReadJob> job = std::move(read_);
        job->Worker.join();
        FinishRead(*job);
    }
    if (!Busy() && poll_) poll_->stop();
}

void TExcelSourceView::FinishRead(TReadJob& job) {
    ShowReading(false);
    job.Log.Replay();
    if (!job.Failure) Reader = std::move(job.Reader);
    std::vector<TWaitingStep> steps = std::move(waiting_);
    waiting_.clear();
    // Shown as a failing open always was; what waited for the workbook is not done.
    if (job.Failure) std::rethrow_exception(job.Failure);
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
    if (!native || Reader->ExcelObject != native || SheetCombo->count() == 0 || native->KeepsCurrentFile())
        return false;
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
        read_->Cancelled = true;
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
