#pragma once
#include <string>
#include <unordered_map>

#include "foundation/UDataWriter.h"
#include "foundation/UFieldType.h"

namespace qm {

// What every file sink needs: the output file name with date placeholders,
// the encoding name, the output and source column names and the source
// column types.
class TFileWriter : public TDataWriter {
    QM_CLASS(TFileWriter)
public:
    const TStringList& GetFieldNames() override { return DestFieldNames; }
    // "To File: " and the file name.
    std::string GetDestDescription() override { return "To File: " + FileName; }
    // Table name, source names and types from the structure; its names become
    // the output names only when none were set before.
    void InitBySourceTableStruct(TTableStruct& structure) override;
    // The export's own output structure: kept, and its written fields become
    // the output names.
    virtual void SetExportOptions(TTableStruct* structure);

    // "#yyyy#", "#mm#", "#dd#", "#hh#", "#mi#", "#ss#" become the current time.
    void SetFileName(const std::string& pattern);
    void SetEncoding(const std::string& name) { Encoding = name; }
    void SetFieldNames(const TStringList& names) { DestFieldNames = names; }
    // Creates the missing folders of the file name.
    void ForceFileFolder();
    // Notes whether the file exists before the run writes it (KeptText).
    void NoteOldFile();
    // "The file is left as it was: <file>", or "No file is written: <file>" when there was none.
    std::string KeptText() override;

    std::string TableName;
    std::unordered_map<std::string, TFieldType> FieldTypes;  // by source column name
    std::string Encoding;
    std::string FileNamePattern;
    std::string FileName;
    TStringList DestFieldNames;
    TStringList SourceFieldNames;          // position for position with DestFieldNames
    TTableStruct* ExportStruct = nullptr;  // not owned
    bool OldFileExisted = false;           // NoteOldFile found the file
};

}  // namespace qm
