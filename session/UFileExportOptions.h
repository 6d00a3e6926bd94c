#pragma once
#include <memory>
#include <string>

#include "database/UFileWriter.h"
#include "database/UTableStruct.h"
#include "foundation/UDataConvertModel.h"
#include "foundation/UStringList.h"
#include "session/UDateFormatMatcher.h"

namespace qm {

// The format half of a file destination (text, XML, JSON, HTML, SQL, Excel):
// its settings, its writer and the output table structure the writer gets.
// Each format supplies its own.
class TFileExportOptions : public TDataConvertModel {
    QM_CLASS(TFileExportOptions)
public:
    TFileExportOptions();
    ~TFileExportOptions() override;

    // Copies the format settings of another export of the same format.
    virtual void CopyFrom(const TFileExportOptions& other) = 0;
    // A new writer of the format into Writer (the previous one is released).
    virtual void CreateWriter() = 0;
    // Passes the settings and TableStruct to Writer.
    virtual void ConfigureWriter() = 0;
    // The source item's name: XML root and record names, JSON array name,
    // SQL table name.
    virtual void SetItemName(const std::string&) {}
    virtual std::string GetDescriptionSuffix() { return {}; }
    // Not empty: the file half adopts this file type.
    virtual std::string GetFileType() { return {}; }
    virtual std::string GetFileExtension() { return {}; }
    virtual bool NeedsAllSourceColumns() { return false; }

    // The written fields with their formats (name=format), NULLIF texts
    // (name=text) and the numeric ones.
    void SetFields(const TStringList& itemNames, const TStringList& formats, const TStringList& nullIfs,
                   const TStringList& numberItems);
    void SetFieldNames(const TStringList& names);
    // A matcher over TableStruct that offers a format for every field.
    std::unique_ptr<TDateFormatMatcher> CreateDateFormatMatcher();
    void FreeWriter() { Writer.reset(); }

    std::string FileName;
    std::unique_ptr<TFileWriter> Writer;
    std::unique_ptr<TTableStruct> TableStruct;
    bool PerItemDestination = false;
};

}  // namespace qm
