/*
 * Prepares one item of a run by building a chain of readers and choosing the writer. DataReader
 * starts as the source's own reader and is then replaced by each wrapper put around it: first the
 * row window, then the read-ahead. Prepare must run again for each item, because it resets the
 * wrappers left by the item before.
 */
#include "session/UConvertItem.h"

#include "database/UFileWriter.h"
#include "foundation/Exception.h"
#include "foundation/UFileReader.h"
#include "foundation/ULog.h"

namespace qm {

namespace {

void Step(const char* text) {
    TLog::Global().Debug(text);
}

// Looks through nested filters to the innermost reader, since a filter's own type does not tell
// where the rows come from.
bool ReadsFile(TDataReader* reader) {
    while (auto* filter = dynamic_cast<TFilterDataReader*>(reader)) reader = filter->Inner;
    return dynamic_cast<TFileReader*>(reader) != nullptr;
}

}  // namespace

void TConvertItem::Prepare() {
    // Its worker must stop before the readers under it change.
    ReadAhead.reset();
    TLog::GetLogger("cmdline").Debug("SourceOptions.PrepareConvert");
    Step("SourceOptions.PrepareConvert");
    SourceOptions->PrepareConvert();
    Step("SourceOptions.DataReader");
    DataReader = SourceOptions->DataReader();
    // Outside an N-to-1 run the flag stays false, so each item prepares its destination. In an
    // N-to-1 run it is set only after PrepareConvert returns, so if that raises, the next item
    // tries again.
    if (!DestOptions->IsNTo1 || !DestOptions->SharedWriterPrepared) {
        Step("DestOptions.PrepareConvert");
        DestOptions->PrepareConvert();
        DestOptions->SharedWriterPrepared = DestOptions->IsNTo1;
    } else if (DestOptions->NeedsAllSourceColumns()) {
        // A later item of an N-to-1 run into a file that names every column.
        Step("SourceOptions.SelectAllColumns");
        SourceOptions->SelectAllColumns();
        Step("DestOptions.RefreshAfterNTo1First");
        DestOptions->RefreshAfterNTo1First(SourceOptions->OriginColumnNames);
    }
    Step("DestOptions.DataWriter");
    DataWriter = DestOptions->DataWriter;
    if (!DataWriter) throw Exception("No data writer for the item.");
    Step("ConfigDataReaderWithConvertRowsSelectOptions");
    // The window comes first so that the read-ahead wraps it and fetches only rows inside it.
    ApplyRowWindow();
    ApplyReadAhead();
    if (DataWriter->NeedInitBySourceTableStruct()) {
        Step("FDataWriter.InitBySourceTableStruct");
        DataWriter->InitBySourceTableStruct(*SourceOptions->TableStruct);
    }
    const bool toTable = ConvertTypeOptions && ConvertTypeOptions->DestType == "Table";
    if ((IsMultiItem || toTable) && DataWriter->NeedReadSourceSample()) {
        Step("FDataWriter.ReadSourceSample");
        DataWriter->ReadSourceSample(SourceOptions->SampleRows);
    }
    LogDescriptions();
}

void TConvertItem::ApplyRowWindow() {
    // DataReader already points back at the source's reader, so nothing here still uses the old
    // window.
    RowWindow.reset();
    if (!RowsSelectOptions || !RowsSelectOptions->IsPart()) return;
    const std::int64_t skip = RowsSelectOptions->SkipRows;
    const std::int64_t total = DataReader->GetRowCount();
    // With 10 rows to skip, a total of 10 raises and a total of 11 leaves one row. A total of zero
    // or less skips the check.
    if (total > 0 && total < skip + 1)
        throw Exception("Error: Skip rows (" + std::to_string(skip) + ") >= Total rows (" +
                        std::to_string(total) + ")");
    // The first row is counted from 1: skipping 10 rows starts the window at row 11.
    RowWindow = std::make_unique<TPartRowDataReader>(DataReader, skip + 1, RowsSelectOptions->LoadRows);
    DataReader = RowWindow.get();
}

void TConvertItem::ApplyReadAhead() {
    if (ReadAheadMode == TReadAhead::Never || !DataReader->CanReadAhead()) return;
    // In Auto mode a file on either side is enough.
    if (ReadAheadMode == TReadAhead::Auto && !ReadsFile(DataReader) &&
        !dynamic_cast<TFileWriter*>(DataWriter))
        return;
    // A worker pays off only over many rows: the first ones are read on the loop's thread.
    ReadAhead = std::make_unique<TReadAheadDataReader>(DataReader, ReadAheadMode == TReadAhead::Always ? 0 : kDirectRows);
    DataReader = ReadAhead.get();
}

void TConvertItem::DoAfterDataReaderOpen() {
    BadFileCreator.SetDataReader(DataReader);
}

void TConvertItem::LogDescriptions() {
    TLogger& log = TLog::Global();
    log.Debug(SourceOptions->Describe());
    log.Debug(DestOptions->Describe());
    log.Debug(DataReader->Describe());
    log.Debug(DataWriter->Describe());
}

}  // namespace qm
