#pragma once
#include <string>

#include "database/UTxtWriter.h"
#include "session/UFileExportOptions.h"

namespace qm {

// How an unload writes delimited text (TXT, CSV, TSV): delimiter, quote,
// header line, trailing delimiter, quoting of numbers and line breaks inside
// values, handed to a TTxtWriter.
class TTxtExportOptions : public TFileExportOptions {
    QM_CLASS(TTxtExportOptions)
public:
    // "DestDelimiter", "DestQuotedBy", then the flags "DestQuotedNumber",
    // "DestHeader", "DestTrailing", "DestReplaceCRLF" as "-1" or "0".
    void SaveToFile(const std::string& fileName, const std::string& section) override;
    // A key that gives nothing, or its default, falls back to the older key
    // ("Delimiter", "QuotedBy", "QuotedNumber", "Header", "Trailing",
    // "ReplaceCRLF"). The extension comes from "FileType", else from the part
    // of "DestType" before "Set", lower-cased.
    void LoadFromFile(const std::string& fileName, const std::string& section) override;
    // The six settings; not the extension.
    bool SameAs(const TDataConvertModel& other) override;
    // The six settings of another text export.
    void CopyFrom(const TFileExportOptions& other) override;
    void CreateWriter() override;
    // "None" quotes nothing; the table structure's fields are the columns.
    void ConfigureWriter() override;
    // "txt" when none is set.
    std::string GetFileExtension() override { return FileExtension.empty() ? "txt" : FileExtension; }

    TTxtWriter* TxtWriter() { return static_cast<TTxtWriter*>(Writer.get()); }

    std::string Delimiter;  // "TAB", "WHITESPACE" or the delimiter itself
    std::string QuotedBy;   // the quote text, "None" for none
    bool QuotedNumber = false;
    bool Header = false;
    bool Trailing = false;
    bool ReplaceCRLF = false;
    std::string FileExtension;  // "txt", "csv", "tsv" or empty
};

}  // namespace qm
