#include "foundation/UFileReader.h"

#include <filesystem>

#include "foundation/Exception.h"
#include "foundation/UDebugHelper.h"
#include "foundation/UFileUtil.h"
#include "foundation/ULog.h"

namespace qm {

namespace {

bool IsFileNameColumn(const TFileReader& reader, int column) {
    return reader.AddFileNameColumn && column >= 0 &&
           static_cast<std::size_t>(column) == reader.ColumnNames.Count();
}

}  // namespace

std::string TFileReader::GetFieldName(int column) {
    if (IsFileNameColumn(*this, column)) return "FileName";
    return ColumnNames[static_cast<std::size_t>(column)];
}

std::string TFileReader::GetFieldText(int column) {
    if (!IsFileNameColumn(*this, column)) return ColumnValueNoFileName(column);
    const std::string name = std::filesystem::path(FileName).filename().string();
    return FileNameWithoutExt ? UFileUtil::RemoveFileExt(name) : name;
}

int TFileReader::GetFieldCount() {
    return static_cast<int>(ColumnNames.Count()) + (AddFileNameColumn ? 1 : 0);
}

std::string TFileReader::GetSourceDescription() {
    return "From File: " + FileName;
}

std::string TFileReader::GetBadFileName() {
    const std::string ext = std::filesystem::path(FileName).extension().string();
    const bool csv = ext == ".txt" || ext == ".xls" || ext == ".xlsx";
    return UFileUtil::RemoveFileExt(FileName) + "_bad" + (csv ? ".csv" : ".txt");
}

void TFileReader::SetFileName(const std::string& fileName) {
    // A source that cannot be opened fails its item.
    if (fileName.empty()) throw EFOpenError("No source file is given.");
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(fileName, ec);
    if (!std::filesystem::exists(status)) throw EFOpenError("Can not find file: " + fileName);
    // A FIFO or a device would block or never end, a folder holds no rows.
    if (!std::filesystem::is_regular_file(status)) throw EFOpenError(fileName + " is not a regular file");
    if (UFileUtil::GetFileSize(fileName) == 0) throw EFOpenError("The file is empty: " + fileName);
    FileName = fileName;
    if (NeedLineCount()) LineCount = CountLines(fileName, Holder ? Holder.get() : TRunHolder::Current());
}

std::int64_t TFileReader::CountLines(const std::string& fileName, TRunHolder* holder,
                                     const std::function<std::int64_t()>& count) {
    const auto counted = [&] { return count ? count() : UFileUtil::CountLines(fileName); };
    if (!holder) return counted();
    // Counted once for the item's preparation and its run.
    return holder->Get<TLineCount>(fileName, [&] { return std::make_shared<TLineCount>(TLineCount{counted()}); })->Lines;
}

void TFileReader::LogFileInfo() {
    if (TDebugHelper::IsSeen(FileName)) return;
    TLogger& log = TLog::Global();
    log.Debug(FileName);
    log.Debug(UFileUtil::FormatFileSize(FileName));
    if (NeedLineCount()) log.Debug(std::to_string(LineCount) + " lines");
    if (NeedFileSummary()) log.Debug(UFileUtil::GetFileSummary(FileName, LineCount));
    TDebugHelper::MarkSeen(FileName);
}

}  // namespace qm
