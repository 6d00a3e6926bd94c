#include "session/UConvertSessionExecutor.h"

#include <algorithm>

#include "foundation/Exception.h"
#include "foundation/UApp.h"
#include "foundation/UCancel.h"
#include "foundation/UConvertTypes.h"
#include "foundation/UExceptionStat.h"
#include "foundation/UFileUtil.h"
#include "foundation/URunHolder.h"
#include "foundation/ULog.h"
#include "foundation/ULogUtil.h"
#include "foundation/UStringUtil.h"
#include "foundation/USystemUtil.h"
#include "session/UFileSourceOptions.h"

namespace qm {

TConvertSessionExecutor::TConvertSessionExecutor() : Converter(std::make_unique<TGridDataConverter>()) {}

TConvertSessionExecutor::~TConvertSessionExecutor() = default;

void TConvertSessionExecutor::SetSession(TTaskSession* session) {
    TSessionExecutor::SetSession(session);
    ConvertSession = TRttiUtil::CastTo<TTaskSession, TConvertSession>(session);
    Converter->ConvertItem = ConvertSession ? ConvertSession->Item.get() : nullptr;
}

bool TConvertSessionExecutor::Execute() {
    // In the window each run tries a log that failed before again (the disk may have room now).
    if (TApp::IsGUIMode()) ULogUtil::RetryFailedLogs();
    // A stop that came after the last run's items is not this run's.
    Stopped = false;
    DumpRecentSession();
    Completed = false;
    AttemptedItems = FailedItems = 0;
    bool result = false;
    // Each item's source opened once for its preparation and its rows, the session read once.
    const auto run = TRunHolder::UnlessCurrent();
    try {
        if (!ConvertSession || !Outputer)
            throw Exception(
                "TConvertSessionExecutor.Execute: the session and the outputer must be set first.");
        ItemCount = static_cast<std::int64_t>(ConvertSession->GetItemCount());
        if (BatchOutputer) {
            BatchOutputer->Start();
            BatchOutputer->SetItemCount(ItemCount);
        }
        ConvertOutputer = TRttiUtil::CastTo<TOutputer, TConvertOutputer>(Outputer);
        ConvertOutputer->SetStatus(&Converter->Status);
        ConvertOutputer->Attach(&Converter->Status);
        ExecuteItems();
        result = Completed = true;
    } catch (const std::exception& e) {
        if (Outputer) Outputer->OutputAs(TOutputKind::Error, e.what());
        TLog::Global().Error(std::string("In TConvertSessionExecutor.Execute, ") + e.what());
    }
    TExceptionStat::ReportIfErrors("Convert Has Exception.");
    return result;
}

void TConvertSessionExecutor::Stop() {
    Stopped = true;
    Converter->Stop();
    if (Outputer) Outputer->Output("Stopped");
}

void TConvertSessionExecutor::ExecuteItems() {
    const std::string unit = UConvertTypes::GetSetItemsWord(ConvertSession->ConvertTypeOptions->SourceType);
    TotalRecords = 0;
    TStringList failed, succeeded;
    // Every attempted item's name in order, whichever list it went to.
    TStringList attempted;
    const auto rate = [&attempted](TStringList& list, const std::string& name) {
        list.Add(name);
        attempted.Add(name);
    };
    Converter->SharedRunRolledBack = false;
    OutputLine("Start Convert");
    // An item's source is held for its preparation and its rows, not for the items after it: a
    // folder of workbooks holds one at a time.
    std::string heldSource;
    const auto forgetSource = [&heldSource] {
        if (TRunHolder* run = TRunHolder::Current(); run && !heldSource.empty()) run->Drop(heldSource);
        heldSource.clear();
    };
    for (std::int64_t i = 0; i < ItemCount; ++i) {
        forgetSource();
        // A rolled-back Replace into one table for all items ends the run with the table as it was.
        if (Stopped || UCancel::Requested() || Converter->SharedRunRolledBack)
            break;
        ++AttemptedItems;
        std::string name;
        const auto index = static_cast<std::size_t>(i);
        try {
            ConvertSession->ConfigOne(index);
            name = ConvertSession->SourceSetOptions->ItemSourceOptions->GetSourceDescription();
            if (auto* file = dynamic_cast<TFileSourceOptions*>(ConvertSession->SourceSetOptions->ItemSourceOptions.get())) {
                heldSource = file->GetSourceFile();
                // What the wizard's page read of the file is the run's, unless the file changed
                // since: a run never loads an old read of a changed file.
                if (file->Sources) file->Sources->DropChanged();
            }
        } catch (const std::exception& e) {
            ReportItemFailure(e, "ConvertSession.ConfigOne(" + std::to_string(i) + ")");
            rate(failed, name.empty() ? "Item on index: " + std::to_string(i) : name);
            continue;
        }
        // An item that fails before its rows start has converted none.
        Converter->Status.Converted = 0;
        if (ConvertSession->ShouldWriteItem()) {
            try {
                Converter->Execute();
            } catch (const std::exception& e) {
                // What the destination kept before the failure still counts.
                TotalRecords += Converter->Status.Converted;
                if (StopAsked()) {
                    // Stop ended a document open, a count or a statement: the item stopped.
                    TLog::Global().Debug(std::string("Stopped: ") + e.what());
                    failed.Add(name);
                    SetItemStatus("Partly");
                    continue;
                }
                const std::string reason =
                    Converter->StepName.empty() ? e.what() : std::string(Converter->StepName);
                TLog::Global().Debug("MaybeExceptReason: " + reason +
                                     " , DataIndex: " + std::to_string(Converter->LoopCount) + ". ");
                ReportItemFailure(e, "GridDataConverter.Execute");
                rate(failed, name);
                continue;
            }
        }
        try {
            ConvertSession->AfterConvertOne(index);
        } catch (const std::exception& e) {
            TLog::Global().Debug("ConvertSession.AfterConvertOne(" + std::to_string(i) + "): " + e.what());
        }
        TotalRecords += Converter->Status.Converted;
        // The shared table kept none of the run's rows, those of earlier items included.
        if (Converter->SharedRunRolledBack) TotalRecords = 0;
        std::string rating = "Success";
        if (Converter->IsStopped() || Converter->Status.Errors > 0) {
            rating = "Partly";
            rate(failed, name);
        } else {
            rate(succeeded, name);
        }
        SetItemStatus(rating);
    }
    forgetSource();
    std::int64_t dropped = 0;
    try {
        Converter->FinishRun(dropped, !Stopped && !UCancel::Requested());
    } catch (const std::exception& e) {
        ReportItemFailure(e, "GridDataConverter.FinishRun");
        failed.Add(ConvertSession->GetDestShortName());
    }
    // Rows the shared writer took back at the end were not converted either.
    TotalRecords = std::max<std::int64_t>(0, TotalRecords - dropped);
    // A rolled-back Replace kept none of the items' rows: none succeeded, and a folder source
    // must not move their files away as done.
    if (Converter->SharedRunRolledBack) {
        failed.Assign(attempted);
        succeeded.Clear();
    }
    // A stop from outside (a signal) is reported as the window's Stop is, and on stderr too.
    if (UCancel::ProcessStopRequested() && !Stopped) OutputLine("Stopped", TOutputKind::Total);
    Stopped = false;
    FailedItems = static_cast<std::int64_t>(failed.Count());
    // A set that lists nothing ends without a word of failure: say why nothing was converted.
    if (ItemCount == 0) OutputLine("Nothing to convert: the session has no " + unit + ".", TOutputKind::Total);
    OutputLine("Total Convert Records: " + std::to_string(TotalRecords));
    OutputLine("End Convert");
    if (ItemCount > 1) {
        constexpr TOutputKind total = TOutputKind::Total;
        OutputLine("Total " + std::to_string(ItemCount) + " " + unit, total);
        OutputLine("Converted " + std::to_string(AttemptedItems) + " " + unit, total);
        OutputLine("Succeeded " + std::to_string(AttemptedItems - FailedItems) + " " + unit, total);
        OutputLine("Failed (partly) " + std::to_string(FailedItems) + " " + unit, total);
        if (FailedItems > 0) {
            OutputLine("Failed (partly) " + unit + ":", total);
            for (const std::string& name : failed) OutputLine(name, total);
        }
    }
    if (BatchOutputer) BatchOutputer->Finish(TotalRecords);
    ConvertSession->SourceSetOptions->AfterConvertItems(succeeded);
}

bool TConvertSessionExecutor::StopAsked() const {
    return Stopped || UCancel::Requested();
}

void TConvertSessionExecutor::ReportItemFailure(const std::exception& error, const std::string& where) {
    Outputer->Output("Convert Failed");
    // Where in the program it failed is for debugging; the run's log says what failed.
    TLog::Global().Debug("ConvertSessionExecutor.Convert " + where + " Exception");
    Outputer->OutputAs(TOutputKind::Error, error.what());
    if (UStringUtil::Trim(error.what()) == "I/O error 32")
        Outputer->Output("Please close data file if it is opened in other application.");
    SetItemStatus("Failed");
    // A table that is not there or a file that cannot be read is shown on the page; only a
    // fault of the program offers a report.
    TExceptionStat::LogFailure(error, error.what());
}

void TConvertSessionExecutor::OutputLine(const std::string& text, TOutputKind kind) {
    Outputer->OutputAs(kind, text);
    TLog::Global().Debug(text);
}

void TConvertSessionExecutor::SetItemStatus(const std::string& rating) {
    if (!BatchOutputer) return;
    BatchOutputer->SetItemSource(ConvertSession->GetSourceShortName());
    BatchOutputer->SetItemStatus(rating);
    if (rating != "Failed") BatchOutputer->SetItemRecords(Converter->Status.Converted);
    BatchOutputer->SetItemDest(ConvertSession->GetDestShortName());
}

void TConvertSessionExecutor::DumpRecentSession() {
    if (!TApp::IsGUIMode() || !ConvertSession) return;
    std::string path;
    try {
        path = USystemUtil::GetAppDataSubfolder("Quillmoor") + "recent." + ConvertSession->DefaultExt;
    } catch (const std::exception& e) {
        TLog::Global().Debug(std::string("Cannot dump session file: ") + e.what());
        return;
    }
    if (const std::string err = UFileUtil::TestWriteFile(path); !err.empty()) {
        TLog::Global().Debug("Cannot create template session file \"" + path + "\": " + err);
        return;
    }
    try {
        ConvertSession->SaveModels(path);
        TLog::Global().Debug(UFileUtil::ReadTextFile(path));
    } catch (const std::exception& e) {
        TLog::Global().Debug(std::string("Cannot dump session file: ") + e.what());
    }
}

}  // namespace qm
