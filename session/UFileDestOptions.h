#pragma once
#include <memory>
#include <string>

#include "session/UDestFileOptions.h"
#include "session/UDestOptions.h"
#include "session/UFileExportOptions.h"

namespace qm {

// A file destination of any format: the file half (name, encoding) and the
// format's export options, which own the writer.
class TFileDestOptions : public TDestOptions {
    QM_CLASS(TFileDestOptions)
public:
    // exportOptions: the format's, as the factory makes them for destType.
    TFileDestOptions(std::string destType, std::unique_ptr<TFileExportOptions> exportOptions);
    ~TFileDestOptions() override;

    // The file keys, the export keys, then "Fields": per item its name, an
    // empty part, its format and its NULLIF text joined by "#", items joined
    // by "|". An item whose texts hold "#" or "|" cannot be saved.
    void SaveToFile(const std::string& fileName, const std::string& section) override;
    // "Fields" items are appended to those held; an item of fewer than four
    // parts raises "TFileDestOptions.LoadFromFile, Parse Fields Error.".
    void LoadFromFile(const std::string& fileName, const std::string& section) override;
    bool SameAs(const TDataConvertModel& other) override;

    void CreateDataWriters() override {}
    void FreeDataWriters() override;
    // A new writer of the export for the file, its encoding and the items.
    void PrepareDataWriter() override;
    bool NeedsAllSourceColumns() override { return ExportOptions->NeedsAllSourceColumns(); }
    void RefreshAfterNTo1First(const TStringList& originColumnNames) override;
    // "File: ", the file, a blank and the export's suffix.
    std::string SummaryText() override;
    // The file name without its folder.
    std::string GetDestShortName() override;
    // A file destination has no default items.
    void AddDefaultItems() override;

    const std::string& GetDestFile() const { return FileOptions->DestFile; }

    std::unique_ptr<TDestFileOptions> FileOptions;
    std::unique_ptr<TFileExportOptions> ExportOptions;
    std::string DestType;
};

}  // namespace qm
