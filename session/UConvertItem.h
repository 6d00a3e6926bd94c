#pragma once
#include <memory>

#include "database/UBadFileCreator.h"
#include "foundation/UConvertTypeOptions.h"
#include "foundation/UDataReader.h"
#include "foundation/UDataWriter.h"
#include "foundation/UObject.h"
#include "foundation/UPartRowDataReader.h"
#include "foundation/UReadAheadDataReader.h"
#include "session/UConvertMiscOptions.h"
#include "session/UConvertRowsSelectOptions.h"
#include "session/UDestOptions.h"
#include "session/USourceOptions.h"

namespace qm {

// The unit of work of a run. The session points it at the current item's
// options before each item; the record loop has it prepare the reader and
// the writer, apply the row window and check the column counts.
class TConvertItem : public TObject {
    QM_CLASS(TConvertItem)
public:
    // Whether the run's rows are read on a worker thread ahead of the loop.
    // Auto: when the source or the destination is a file (a database on both
    // sides could be one connection) and the reader allows it, after the first
    // kDirectRows rows; Always: from the first row.
    enum class TReadAhead { Auto, Never, Always };
    static inline TReadAhead ReadAheadMode = TReadAhead::Auto;
    static constexpr int kDirectRows = 64;

    // Prepares the source, the destination (in an N-to-1 run only the first
    // item that gets this far makes the shared writer), the row window and the writer's view of the
    // source. Raises on failure.
    void Prepare();
    // With "part": a window of LoadRows rows after SkipRows rows. Raises
    // "Error: Skip rows (s) >= Total rows (t)" when a known total ends before it.
    void ApplyRowWindow();
    // Puts a TReadAheadDataReader in front of the reader where ReadAheadMode allows.
    void ApplyReadAhead();
    // The opened reader goes to the bad file.
    void DoAfterDataReaderOpen();
    bool ShouldWriteData() { return DestOptions->ShouldWriteData(); }
    std::int32_t GetErrorsToAllow() const { return MiscOptions->ErrorsToAllow; }
    // The four descriptions at debug level.
    void LogDescriptions();

    // Not owned; set for each item.
    TConvertTypeOptions* ConvertTypeOptions = nullptr;
    TSourceOptions* SourceOptions = nullptr;
    TDestOptions* DestOptions = nullptr;
    TConvertRowsSelectOptions* RowsSelectOptions = nullptr;
    TConvertMiscOptions* MiscOptions = nullptr;
    bool IsMultiItem = false;
    // The source's reader or a window over it; not owned by the item unless
    // it is RowWindow.
    TDataReader* DataReader = nullptr;
    TDataWriter* DataWriter = nullptr;  // owned by the destination options
    TBadFileCreator BadFileCreator;
    // The row window that ApplyRowWindow made last.
    std::unique_ptr<TPartRowDataReader> RowWindow;
    // The read-ahead that ApplyReadAhead made last; it goes before RowWindow.
    std::unique_ptr<TReadAheadDataReader> ReadAhead;
};

}  // namespace qm
