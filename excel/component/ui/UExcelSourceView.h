#pragma once
#include <QPointer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "excel/component/UAdaptiveExcelReader.h"
#include "session/ui/UDataConvertView.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;

namespace qm {

class TExcelSourceUIPackage;
class TFileNameEdit;
class TStringGrid;

// The Excel page's behaviour: a new file lists its sheets ("All" first, the first sheet
// chosen), a sheet sets the header box from its first row, and the page shows the record
// count and the first ten records. The page reads through a reader of its own.
// A workbook is read on a background task so the window stays live: the page shows the read's
// progress, and what is asked of it meanwhile (a sheet, the header flag) waits for the read.
// Another file, or the page going away, gives up the read under way; its result is dropped.
class TExcelSourceView : public TDataConvertView {
    QM_CLASS(TExcelSourceView)
public:
    static constexpr int PreviewRows = 10;

    explicit TExcelSourceView(TExcelSourceUIPackage& package);
    ~TExcelSourceView() override;

    void FileChanged();
    // Empty sheet list, header box, count and grid, the view's events off meanwhile.
    void ClearPage();
    // An existing file's sheets into the list; a missing one: "Excel File: "<f>" not exists.".
    void LoadFile();
    void SheetChanged(QObject* sender);
    void HeaderClicked(QObject* sender);
    void RefreshPreview();
    void SetFileName(const std::string& fileName);
    std::string GetFileName() const;
    std::string GetSheetText() const;
    bool GetHeader() const;
    void SetHeader(bool header);
    // Ignoring case, also with "$" added or its first "$" removed; an unlisted name:
    // "Sheet: "<name>" not exists." and no sheet chosen.
    void SelectSheetByName(const std::string& name);
    // With an enabled file edit: "Please select data file." or the missing-file message;
    // while a workbook is read, a request to wait.
    bool Validate() override;
    // A workbook read for the page is under way.
    bool Reading() const { return read_ != nullptr; }
    // Also reads given up but not yet ended.
    bool Busy() const { return read_ != nullptr || !dropped_.empty(); }
    // What the page read of its file (the workbook and what was measured of its sheets), with the
    // file's stamp as it was read, handed to the page's reader and to the item's model; a new
    // read of the file starts a new one.
    const std::shared_ptr<TRunHolder>& Sources() const { return sources_; }

    TFileNameEdit* DataFileEdit;  // none when the page has no file edit
    QComboBox* SheetCombo;
    QLabel* RowsLabel;
    QCheckBox* HeaderCheck;
    TStringGrid* SheetGrid;
    QLabel* ReadLabel;
    QProgressBar* ReadProgress;
    // The reader of the workbook the page shows (none before the first read lands).
    std::unique_ptr<TAdaptiveExcelReader> Reader;
    // Makes the readers of new reads (tests give their own). Each read has a new one, and a new
    // holder: a read given up may still fill its own.
    std::function<std::unique_ptr<TAdaptiveExcelReader>()> MakeReader;
    // On the GUI thread, when a read has landed and before the page shows it.
    std::function<void(TAdaptiveExcelReader& reader)> OnWorkbookRead;

private:
    struct TReadJob;
    struct TWaitingStep {
        std::function<void()> Step;
        bool EventsOff;
    };

    void ClearPreview();
    void MissingFile(const std::string& fileName);
    void StartRead(const std::string& fileName);
    // A read's task finished: the page's read is shown, a dropped one goes.
    void ReadEnded(TReadJob* run);
    void ShowReading(bool reading);
    void FinishRead(TReadJob& job);
    // A workbook changed on disk since the page read it is read again on the worker, the
    // sheet and the header box kept; true when that read has started. A file changed within a
    // time stamp's tick of now is taken as read until its stamp tells.
    bool RereadChangedFile();
    // During a read the step waits for it (in the view's events state of now); false: run it.
    bool WaitForRead(std::function<void()> step);

    std::unique_ptr<TReadJob> read_;
    std::shared_ptr<TRunHolder> sources_ = std::make_shared<TRunHolder>(TRunHolder::TCurrent::No);
    std::vector<std::unique_ptr<TReadJob>> dropped_;  // given up, ending
    std::vector<TWaitingStep> waiting_;
    QPointer<QObject> controls_;  // the form's sheet list: null once the form has gone
};

}  // namespace qm
