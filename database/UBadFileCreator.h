#pragma once
#include <memory>
#include <string>

#include "database/UTxtWriter.h"
#include "foundation/UDataReader.h"

namespace qm {

// The bad file of one convert item: the rejected source rows as CSV in UTF-8
// with a byte-order mark (delimiter ",", every value in double quotes, a
// header of the source's column names when it has one), created on the first
// rejected row of a run, next to the source or, when that folder cannot be
// written, in the documents folder's "Quillmoor" folder. One writer serves
// the rows rejected one by one and the failed rows of batches. Its own
// failures never stop a run once it runs; they are logged at error level.
class TBadFileCreator {
public:
    TBadFileCreator();
    // Closes the file, keeping the rows written so far.
    ~TBadFileCreator();
    TBadFileCreator(const TBadFileCreator&) = delete;
    TBadFileCreator& operator=(const TBadFileCreator&) = delete;

    // After the reader was opened: the file name, header and columns from it.
    void SetDataReader(TDataReader* reader);
    // At the start of each run of the item. A bad file name that stands for something other
    // than a regular file (a FIFO, a folder, a device) is refused here, before any row:
    // EInOutError "Cannot write the bad file "<name>": it is not a regular file".
    void StartCreate();
    // The reader's current row, its raw texts; a column that cannot be read
    // is written empty.
    void WriteRow();
    // Lines a batch writer could not write (GetFailedRowsText), followed by a
    // line break.
    void AppendText(const std::string& text);
    // At the end of each run: closes the file and deletes it when no row was
    // rejected (also one left by an earlier run).
    void Finish();
    void Close();
    void DeleteIfEmpty();

    // The documents folder's "Quillmoor" folder, created (one level) when
    // missing. Raises when there is no documents folder.
    static std::string DocumentsBadFileFolder();

    std::string FileName;
    bool Written = false;  // a line went into the file during this run
    bool IsOpen = false;
    TDataReader* Reader = nullptr;  // not owned
    std::unique_ptr<TTxtWriter> Writer;
    int ColumnCount = 0;

private:
    void EnsureCreated();
    // Moves FileName to the documents folder when its folder cannot be written.
    void FixFolder();
};

}  // namespace qm
