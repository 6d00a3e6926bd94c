#include "session/UGridDataConverter.h"

#include <algorithm>
#include <utility>

#include "database/UFileWriter.h"
#include "foundation/Exception.h"
#include "foundation/UCancel.h"
#include "foundation/UExceptionStat.h"
#include "foundation/ULog.h"
#include "foundation/UStringUtil.h"
#include "foundation/UUtf8.h"
#include "session/UDBExportSettings.h"
#include "session/UFileSourceOptions.h"

namespace qm {

namespace {

void Debug(const std::string& text) {
    TLog::Global().Debug(text);
}

// Failed writes of a run described in the debug log, row by row.
constexpr std::int64_t MaxLoggedWriteErrors = 20;

}  // namespace

bool TGridDataConverter::OpensWriter() const {
    const TDestOptions& dest = *ConvertItem->DestOptions;
    return !dest.IsNTo1 || !dest.SharedWriterOpen;
}

bool TGridDataConverter::FinishesWriter() const {
    const TDestOptions& dest = *ConvertItem->DestOptions;
    return !dest.IsNTo1 || dest.IsLastItem;
}

void TGridDataConverter::Init() {
    // Finish must not reach the parts of an earlier item when this one fails early.
    DataReader = nullptr;
    DataWriter = nullptr;
    BadFileCreator = nullptr;
    writerOpen_ = false;
    Debug("TGridDataConverter.Init ConvertItem.Prepare");
    ConvertItem->Prepare();
    Debug("TGridDataConverter.Init DataReader");
    DataReader = ConvertItem->DataReader;
    Debug("TGridDataConverter.Init DataWriter");
    DataWriter = ConvertItem->DataWriter;
    Debug("TGridDataConverter.Init BadFileCreator");
    BadFileCreator = &ConvertItem->BadFileCreator;
    ErrorsToAllow = ConvertItem->GetErrorsToAllow();
    Status.SourceDescription = DataReader->GetSourceDescription();
    Status.DestDescription = DataWriter->GetDestDescription();
    SetupNeedDebugOnRecordLevel();
    Debug("TGridDataConverter.Init DataReader.Open");
    DataReader->Open();
    Debug("TGridDataConverter.Init ConvertItem.DoAfterDataReaderOpen");
    ConvertItem->DoAfterDataReaderOpen();
    Debug("TGridDataConverter.Init BadFileCreator.StartCreate");
    BadFileCreator->StartCreate();
    for (const std::string& warning : ConvertItem->SourceOptions->ColumnWarnings) Notify(warning);
    ColumnCount = DataReader->GetFieldCount();
    // Columns are written by position: those beyond the destination's (a stray
    // cell right of a sheet's header, a named column the table lacks) are left out, and said so.
    const int written = DataWriter->GetFieldCount();
    if (written < ColumnCount) {
        ReportIgnoredColumns(written);
        ColumnCount = written;
    }
    ReportPairsByPosition();
}

void TGridDataConverter::ReportPairsByPosition() {
    // A column map pairs the columns on purpose; without one they go by position, as old
    // sessions expect, and a name that differs says which values went where.
    auto* source = dynamic_cast<TFileSourceOptions*>(ConvertItem->SourceOptions);
    if (!source || source->HasMappedColumns() || !source->HasColumnNames()) return;
    const TStringList& destNames = DataWriter->GetFieldNames();
    std::string pairs;
    for (int i = 0; i < ColumnCount && static_cast<std::size_t>(i) < destNames.Count(); ++i) {
        std::string name;
        try {
            name = DataReader->GetFieldName(i);
        } catch (const std::exception&) {
            continue;
        }
        const std::string& dest = destNames[static_cast<std::size_t>(i)];
        if (name.empty() || UUtf8::SameTextAscii(UStringUtil::Trim(name), dest)) continue;
        pairs += std::string(pairs.empty() ? "" : ", ") + "file column \"" + name + "\" goes into table column \"" +
                 dest + "\"";
    }
    if (!pairs.empty())
        Notify("Columns are paired by position, as no column map is set: " + pairs + ". " +
               DataReader->GetSourceDescription());
}

void TGridDataConverter::ReportIgnoredColumns(int written) {
    std::string names;
    for (int i = written; i < ColumnCount; ++i) {
        std::string name;
        try {
            name = DataReader->GetFieldName(i);
        } catch (const std::exception&) {
            // A column without a name is still counted.
        }
        if (!name.empty()) names += std::string(names.empty() ? "" : ", ") + "\"" + name + "\"";
    }
    const std::string first = std::to_string(written + 1);
    const std::string columns = written + 1 == ColumnCount ? "Column " + first + " is"
                                                           : "Columns " + first + " to " + std::to_string(ColumnCount) + " are";
    Notify(columns + " not loaded" + (names.empty() ? "" : " (" + names + ")") + ": the destination takes " +
           std::to_string(written) + (written == 1 ? " column" : " columns") + ". " +
           DataReader->GetSourceDescription());
}

void TGridDataConverter::Notify(const std::string& warning) {
    // The outputers write it into the run's log; the global log only keeps it for debugging.
    Status.Message = warning;
    TLog::Global().Warn(warning);
    Status.FireNotify();
}

void TGridDataConverter::SetupNeedDebugOnRecordLevel() {
    NeedDebugOnRecordLevel = true;
    Debug(std::string("TGridDataConverter.SetupNeedDebugOnRecordLevel: ") +
          (NeedDebugOnRecordLevel ? "-1" : "0"));
}

bool TGridDataConverter::ShouldSkip() {
    if (DataReader->GetRowCount() != 0) return false;
    if (!TDBExportSettings::NotCreateEmptyExportFile()) return false;
    Status.Converted = 0;
    Status.Errors = 0;
    return true;
}

void TGridDataConverter::CalcTotalRows() {
    Status.Total = DataReader->GetRowCount();
    Debug("CalcTotalRows: " + std::to_string(Status.Total));
}

void TGridDataConverter::StartConvert() {
    TIterativeConverter::StartConvert();
    typedKnown_ = false;
    // An N-to-1 run's later items write into the writer an earlier one opened.
    const bool opens = OpensWriter();
    writerOpen_ = !opens;
    try {
        if (opens) {
            Debug("TGridDataConverter.StartConvert DataWriter.BeforeWork");
            DataWriter->BeforeWork();
            writerOpen_ = true;
            ConvertItem->DestOptions->SharedWriterOpen = ConvertItem->DestOptions->IsNTo1;
        }
        if (opens) runConverted_ = runErrors_ = 0;
        Debug("TGridDataConverter.StartConvert DataReader.GotoIndex");
        if (!DataReader->IsRowCountUnknown() && DataReader->GetRowCount() > 0) DataReader->GotoIndex(1);
        Debug("TGridDataConverter.StartConvert Done");
    } catch (const EAbort&) {
        // A stop (a wait for another run's lock, a count): no error of the run.
        throw;
    } catch (const std::exception& e) {
        ReportRecordException(e);
        throw Exception(e.what());
    }
}

void TGridDataConverter::Next() {
    try {
        DataReader->Next();
    } catch (const EAbort&) {
        throw;  // a stop that broke off the read: no row error
    } catch (const std::exception& e) {
        ReportReadError(e);
    }
}

void TGridDataConverter::ConvertOneRecord() {
    if (!typedKnown_) {
        typedNumbers_.assign(static_cast<std::size_t>(std::max(ColumnCount, 0)), false);
        for (int i = 0; i < ColumnCount; ++i) typedNumbers_[static_cast<std::size_t>(i)] = TypedNumbers && DataWriter->TakesTypedNumber(i);
        typedKnown_ = true;
    }
    DataWriter->BeginRow();
    for (int i = 0; i < ColumnCount; ++i) {
        // A number into a number column goes as the number: no text made and read back. Any
        // other value, and a number the column would not bind the same way, goes as its text.
        try {
            if (typedNumbers_[static_cast<std::size_t>(i)] && DataReader->TypedNumber(i, number_) &&
                DataWriter->SetTypedNumber(i, number_))
                continue;
        } catch (const EAbort&) {
            throw;
        } catch (const EInOutError&) {
            throw;
        } catch (const std::exception&) {
            // The text road below reads the value again and reports what fails.
        }
        // The reader's own text where it keeps one: no copy on the way to the writer, nor in
        // it for a text that lasts as long as the source is open.
        std::string_view value;
        bool lasts = false;
        try {
            value = DataReader->LastingValueView(i, value_, lasts);
        } catch (const EAbort&) {
            throw;
        } catch (const std::exception& e) {
            Debug("TGridDataConverter.ConvertOneRecord DataReader.FilteredValue(" + std::to_string(i) + ")");
            ReportReadError(e);
            return;
        }
        try {
            if (value.empty() && DataReader->IsNullValue(i))
                DataWriter->SetNullValue(i);
            else if (lasts)
                DataWriter->SetLastingValue(i, value);
            else
                DataWriter->SetValue(i, value);
        } catch (const EInOutError&) {
            throw;
        } catch (const std::exception& e) {
            Debug("TGridDataConverter.ConvertOneRecord DataWriter.SetValue(" + std::to_string(i) + ")");
            ReportSetValueError(e, i, std::string(value));
            return;
        }
    }
    try {
        DataWriter->Write();
    } catch (const EInOutError&) {
        // The destination itself cannot be written: no later row can be. The writer took the
        // row: it is counted, and what the writer drops is taken off again (AbortConvert).
        UpdateConvertedCount(false);
        throw;
    } catch (const EAbort&) {
        UpdateConvertedCount(false);
        throw;
    } catch (const std::exception& e) {
        if (Status.Errors < MaxLoggedWriteErrors)
            Debug("TGridDataConverter.ConvertOneRecord DataWriter.Write " + DataReader->GetPositionText() +
                  ": " + e.what());
        else if (Status.Errors == MaxLoggedWriteErrors)
            Debug("TGridDataConverter.ConvertOneRecord DataWriter.Write Error Count>20");
        ReportWriteError(e);
    }
}

template <class F>
bool TGridDataConverter::WriteReported(F&& write) {
    try {
        write();
    } catch (const EInOutError&) {
        throw;
    } catch (const EAbort&) {
        throw;
    } catch (const std::exception& e) {
        ReportWriteError(e);
        return false;
    }
    return true;
}

bool TGridDataConverter::SettleWriter() {
    if (WriteReported([&] { DataWriter->SettleRows(); }) || !IsErrorLimitExceeded()) return true;
    // The row is neither converted nor rejected: the run stops before it.
    ++ReadPastStop;
    if (!ErrorLimitReported) ReportErrorLimit();
    return false;
}

void TGridDataConverter::ReportReadError(const std::exception& error) {
    if (!SettleWriter()) return;
    ++Status.Errors;
    ReportRecordError("Read Data Error, at: " + DataReader->GetPositionText(), error);
}

void TGridDataConverter::ReportSetValueError(const std::exception& error, int column,
                                             const std::string& value) {
    if (!SettleWriter()) return;
    ++Status.Errors;
    BadFileCreator->WriteRow();
    // "Line 138, column SALARY: 'twelve hundred' is not a valid floating point value": the place
    // as the user finds it in the file or sheet, the column by its name, and the refusal.
    std::string name;
    try {
        name = DataReader->GetFieldName(column);
    } catch (const std::exception&) {
        // Named by its number below.
    }
    std::string text = UStringUtil::Trim(DataReader->GetPositionText()) + ", column " +
                       (name.empty() ? std::to_string(column + 1) : name);
    const std::string reason = UserReason(error);
    if (reason.find(value) == std::string::npos) {
        constexpr std::size_t shown = 200;
        const bool cut = UUtf8::Length(value) > shown;
        text += ", value \"" + (cut ? std::string(UUtf8::Left(value, shown)) + "..." : value) + "\"";
    }
    ReportRowError(text + ": " + reason, error);
}

void TGridDataConverter::ReportWriteError(const std::exception& error) {
    std::string where;
    if (DataWriter->IsBatchMode()) {
        Status.Errors += DataWriter->GetFailedCount();
        where = DataWriter->GetErrorText();
        BadFileCreator->AppendText(DataWriter->GetFailedRowsText());
        // Rows read after the failed ones, before it came: dropped when it ends the run, which
        // stops there as it would have had the failure come at once.
        const bool stops = IsErrorLimitExceeded();
        lateRowsKept_ = DataWriter->EndLateFailure(stops);
        if (stops && lateRowsKept_ > 0) {
            ReadPastStop += std::exchange(lateRowsKept_, 0);
            if (!ErrorLimitReported) ReportErrorLimit();
        }
    } else {
        ++Status.Errors;
        where = "Write Data Error, at: " + DataReader->GetPositionText() + "\r\n";
        for (int i = 0; i < ColumnCount; ++i) {
            std::string text;
            try {
                text = UStringUtil::Trim(DataReader->GetFieldText(i));
            } catch (const std::exception&) {
                // A column that cannot be read shows empty, as in the bad file.
            }
            where += "Col: " + std::to_string(i) + "  Value: " + text +
                     "  Length: " + std::to_string(UUtf8::Length(text)) + "\r\n";
        }
        BadFileCreator->WriteRow();
    }
    ReportRecordError(where, error);
}

void TGridDataConverter::AfterConvertRecords() {
    if (!DataWriter->IsBatchMode()) return;
    // A failure of rows before the kept ones leaves those to be written next.
    do {
        lateRowsKept_ = 0;
    } while (!WriteReported([&] { DataWriter->Flush(); }) && lateRowsKept_ > 0);
    // The count takes the rows the last batch refused off.
    DoAfterConvertSome(true);
}

void TGridDataConverter::EndConvert() {
    // A stop that came after the last row still comes before the destination is put in place.
    if (writerOpen_ && !Stopped && !Aborted && UCancel::Requested() && DataWriter->IsAllOrNothing())
        Stopped = true;
    // A Replace that stops part way keeps the old rows, never a part of the new ones; a file
    // keeps its old content.
    if (writerOpen_ && (Stopped || IsErrorLimitExceeded()) && DataWriter->IsAllOrNothing()) {
        if (!Stopped && !ErrorLimitReported) ReportErrorLimit();
        RollBackShared();
    }
    runConverted_ += Status.Converted;
    runErrors_ += Status.Errors;
    // A Replace that loaded no row while it rejected rows keeps the old rows too.
    const bool rejectedAll = writerOpen_ && FinishesWriter() && IsTableReplace(*DataWriter) &&
                             runConverted_ == 0 && runErrors_ > 0;
    if (rejectedAll) RollBackShared();
    const bool emptied = writerOpen_ && FinishesWriter() && IsTableReplace(*DataWriter) && runConverted_ == 0 &&
                         runErrors_ == 0;
    const std::int64_t rolledBack = DataWriter->GetRolledBackCount();
    const bool allOrNothing = DataWriter->IsAllOrNothing();
    const std::string kept = DataWriter->KeptText();
    try {
        if (FinishesWriter()) {
            Debug("TGridDataConverter.EndConvert DataWriter.AfterWork");
            ConvertItem->DestOptions->SharedWriterOpen = false;
            DataWriter->AfterWork();
        }
        Debug("TGridDataConverter.EndConvert Done");
    } catch (const std::exception& e) {
        // A refused last commit takes its rows back with it, and a file never
        // put in place keeps none: the item has failed (or stopped, while a workbook was saved).
        UncountRolledBack(rolledBack);
        if (IsFileDest(*DataWriter)) Status.Converted = 0;
        if (!dynamic_cast<const EAbort*>(&e)) ReportRecordException(e);
        if (allOrNothing && !DataWriter->IsAllOrNothing()) ReportKept(kept);
        throw;
    }
    // A file with only a header replaces the rows with none, as asked.
    if (emptied) Notify("0 rows: the table is now empty");
    if (BadFileCreator->Written) {
        // Where the rejected rows went; no row of its own, so no record index before it.
        Status.ErrorMessage = "Please see the Bad File: " + BadFileCreator->FileName + ".";
        Status.FireError();
        TLog::Global().Info(Status.ErrorMessage);
    }
    TIterativeConverter::EndConvert();
}

void TGridDataConverter::RollBackShared() {
    const std::int64_t rolledBack = DataWriter->GetRolledBackCount();
    RollBackIncompleteRun(*DataWriter);
    UncountRolledBack(rolledBack);
    if (ConvertItem->DestOptions->IsNTo1) {
        ConvertItem->DestOptions->SharedWriterOpen = false;
        SharedRunRolledBack = true;
    }
}

bool TGridDataConverter::IsFileDest(TDataWriter& writer) {
    return dynamic_cast<TFileWriter*>(&writer) != nullptr;
}

bool TGridDataConverter::IsTableReplace(TDataWriter& writer) {
    return writer.IsAllOrNothing() && !IsFileDest(writer);
}

namespace {

// The exception being handled is a fault of the destination's file (a full disk).
bool HandlingFileFault() {
    try {
        if (const std::exception_ptr current = std::current_exception()) std::rethrow_exception(current);
    } catch (const EInOutError&) {
        return true;
    } catch (...) {
    }
    return false;
}

}  // namespace

void TGridDataConverter::AbortConvert() {
    if (!writerOpen_) return;
    if (FinishesWriter()) {
        Debug("TGridDataConverter.AbortConvert DataWriter.AbortWork");
        try {
            const std::int64_t rolledBack = DataWriter->GetRolledBackCount();
            const bool allOrNothing = DataWriter->IsAllOrNothing();
            if (allOrNothing)
                RollBackIncompleteRun(*DataWriter);
            else
                DataWriter->AbortWork();
            UncountRolledBack(rolledBack);
            // The rows committed before a fault of the table's file (a full disk) stay: said
            // with their number.
            if (!allOrNothing && !IsFileDest(*DataWriter) && HandlingFileFault())
                ReportKept("Load ended early: the table keeps the " + std::to_string(Status.Converted) +
                           " rows of this run committed before it");
        } catch (const std::exception& e) {
            TExceptionStat::LogFailure(e, e.what());
        }
    }
    EndConvert();
}

void TGridDataConverter::RollBackIncompleteRun(TDataWriter& writer) {
    const std::string kept = writer.KeptText();
    Debug("TGridDataConverter DataWriter.AbortWork: the run is all or nothing");
    writer.AbortWork();
    // A file never put in place holds none of the run's rows.
    if (IsFileDest(writer)) Status.Converted = 0;
    ReportKept(kept);
}

void TGridDataConverter::ReportKept(const std::string& text) {
    Status.ErrorMessage = text;
    Status.FireError();
    // What the run kept, said on its page and in its log: no fault of the program.
    TLog::Global().Warn(Status.ErrorMessage);
}

void TGridDataConverter::UncountRolledBack(std::int64_t before) {
    // Rows the destination dropped were not converted.
    const std::int64_t dropped = DataWriter->GetRolledBackCount() - before;
    Status.Converted = std::max<std::int64_t>(0, Status.Converted - dropped);
}

void TGridDataConverter::FinishRun(std::int64_t& dropped, bool complete) {
    dropped = 0;
    TDestOptions* dest = ConvertItem ? ConvertItem->DestOptions : nullptr;
    if (!dest || !dest->IsNTo1 || !dest->SharedWriterOpen || !dest->DataWriter) return;
    dest->SharedWriterOpen = false;
    TDataWriter& writer = *dest->DataWriter;
    const std::int64_t before = writer.GetRolledBackCount();
    // A Replace of several files that loaded no row while it rejected rows keeps the old rows.
    const bool rejectedAll = IsTableReplace(writer) && runConverted_ == 0 && runErrors_ > 0;
    if ((!complete || rejectedAll) && writer.IsAllOrNothing()) {
        RollBackIncompleteRun(writer);
        SharedRunRolledBack = true;
    }
    Debug("TGridDataConverter.FinishRun DataWriter.AfterWork");
    try {
        writer.AfterWork();
    } catch (const std::exception&) {
        dropped = writer.GetRolledBackCount() - before;
        throw;
    }
    dropped = writer.GetRolledBackCount() - before;
}

void TGridDataConverter::Finish() {
    if (BadFileCreator) BadFileCreator->Finish();
    // A batch that the run left unwritten (a stop, a later item of the same writer) copies what
    // it holds of the source before the source goes.
    if (DataWriter && DataReader) DataWriter->SourceCloses();
    if (DataReader) DataReader->Close();
}

}  // namespace qm
