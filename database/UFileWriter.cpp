/*
 * Keeps the names, types and path that a file sink works from. SetFileName has to come before
 * NoteOldFile, and that before the file is written, since KeptText reports what NoteOldFile found.
 */
#include "database/UFileWriter.h"

#include <filesystem>

#include "database/UTableStruct.h"
#include "foundation/UFileUtil.h"
#include "foundation/UTimeUtil.h"

namespace qm {

void TFileWriter::InitBySourceTableStruct(TTableStruct& structure) {
    TableName = structure.TableName;
    // Names set earlier win here, whereas SetExportOptions overwrites them.
    if (DestFieldNames.Empty()) DestFieldNames = structure.FieldNames;
    SourceFieldNames = structure.FieldNames;
    FieldTypes.clear();
    for (const auto& [name, type] : structure.FieldTypes)
        if (!name.empty()) FieldTypes.emplace(name, type);
}

void TFileWriter::SetExportOptions(TTableStruct* structure) {
    ExportStruct = structure;
    if (structure) DestFieldNames = structure->FieldNames;
}

void TFileWriter::SetFileName(const std::string& pattern) {
    FileNamePattern = pattern;
    // Expanded once, so later uses of FileName agree even when the clock moves on.
    FileName = UTimeUtil::ExpandDatePlaceholders(pattern);
}

void TFileWriter::NoteOldFile() {
    std::error_code ec;
    // With an error code, a failed check does not throw and counts as no file.
    OldFileExisted = std::filesystem::exists(FileName, ec);
}

std::string TFileWriter::KeptText() {
    return (OldFileExisted ? "The file is left as it was: " : "No file is written: ") + FileName;
}

void TFileWriter::ForceFileFolder() {
    UFileUtil::ForceDirectories(std::filesystem::path(FileName).parent_path().string());
}

}  // namespace qm
