#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "foundation/UDataReader.h"
#include "foundation/URunHolder.h"
#include "foundation/UStringList.h"

namespace qm {

// A file's line count as a run's holder keeps it.
struct TLineCount {
    std::int64_t Lines = 0;
};

// The base of every reader whose source is one file: it checks and keeps the
// file name, learns the line count, can add a last column "FileName" that
// holds the file's name, names the bad file and describes the file once in
// the debug log.
class TFileReader : public TDataReader {
    QM_CLASS(TFileReader)
public:
    std::string GetFieldName(int column) override;
    std::string GetFieldText(int column) override;
    int GetFieldCount() override;
    // "From File: " and the file name.
    std::string GetSourceDescription() override;
    // In the source's folder: the name without its extension, "_bad", and
    // ".csv" for ".txt", ".xls", ".xlsx" (exact case), ".txt" for any other.
    std::string GetBadFileName() override;
    // The debug log shows the file's head and tail.
    virtual bool NeedFileSummary() { return true; }
    // SetFileName counts the file's lines.
    virtual bool NeedLineCount() { return true; }
    // The text of the source's own column in the current row.
    virtual std::string ColumnValueNoFileName(int column) = 0;

    // Raises "Can not find file: <name>" and "The file is empty: <name>".
    // The concrete reader calls it before opening.
    void SetFileName(const std::string& fileName);
    // Name, size, line count and summary at debug level, once per file and
    // process. The concrete reader calls it when it opens the file.
    void LogFileInfo();
    // The file's line count, from the holder when it has it, else by count (none: the file's
    // lines counted), which the holder then keeps.
    static std::int64_t CountLines(const std::string& fileName, TRunHolder* holder,
                                   const std::function<std::int64_t()>& count = {});

    // Where the opened source of the file is kept for the item's preparation and its run; none:
    // the current run's holder, if any.
    std::shared_ptr<TRunHolder> Holder;
    bool AddFileNameColumn = false;
    bool FileNameWithoutExt = false;
    std::int64_t LineCount = 0;
    std::string FileName;
    TStringList ColumnNames;  // the source's own columns, filled on opening
};

}  // namespace qm
