#pragma once
#include <memory>
#include <string>

#include "foundation/UDataConvertModel.h"

namespace qm {

// The convert type of a task ("CsvToTable", "TxtSetToTable",
// "TableSetToSelectFileSet"): source type before the first "To", destination
// type after it. Set types on either side give the wizard shape.
class TConvertTypeOptions : public TDataConvertModel {
    QM_CLASS(TConvertTypeOptions)
public:
    // Keys "ConvertType", "SourceType", "DestType", "SourceStoreType".
    void SaveToFile(const std::string& fileName, const std::string& section) override;
    void LoadFromFile(const std::string& fileName, const std::string& section) override;
    bool SameAs(const TDataConvertModel& other) override;

    // Without "To" both types stay empty.
    static std::unique_ptr<TConvertTypeOptions> CreateFromConvertType(const std::string& convertType);
    // Null when the file has none of the session sections, or its section
    // lacks a source or destination type. Raises EFOpenError for an unreadable file.
    static std::unique_ptr<TConvertTypeOptions> CreateFromSessionFile(const std::string& fileName);
    // "DestType" of [Unload], or its "FileType" when that is empty,
    // "SelectFile" or "SelectFileSet"; "csv" in any case gives "Txt".
    static std::string ReadLegacyDestType(const std::string& fileName);
    // "Load", "Unload", "Import", "Export" or "Convert": the first of those
    // section headers, in that order, found anywhere in the file's text
    // (letter case ignored); empty when none is.
    static std::string FindSessionSection(const std::string& fileName);

    // A copy whose empty source and destination types are taken from ConvertType.
    std::unique_ptr<TConvertTypeOptions> Clone() const;
    bool Is1To1() const;
    bool IsNTo1() const;
    bool IsNToN() const;
    std::string GetText() const;

    std::string ConvertType;
    std::string SourceType;
    std::string DestType;
    // Empty for a local file, "Url" for a downloaded one.
    std::string SourceStoreType;
};

// The convert type options of the wizard built last or of the session the
// command line runs; not owned.
extern TConvertTypeOptions* CurrentConvertTypeOptions;

}  // namespace qm
