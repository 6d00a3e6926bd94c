#pragma once
#include <memory>
#include <string>

#include "formats/UTxtFileChoiceOptions.h"
#include "formats/UTxtParseOptions.h"
#include "session/UFileSourceOptions.h"

namespace qm {

class TTxtReader;

// A delimited text file as the source of a session: for a single file the
// file choice and the parse settings; inside a set of files only the parse
// settings, the file coming from the set.
class TTxtSourceOptions : public TFileSourceOptions {
    QM_CLASS(TTxtSourceOptions)
public:
    TTxtSourceOptions();
    ~TTxtSourceOptions() override;

    // The inherited keys, then (single file) the file choice's, then the
    // parse settings'.
    void SaveToFile(const std::string& fileName, const std::string& section) override;
    // In the same order; the item names follow the file.
    void LoadFromFile(const std::string& fileName, const std::string& section) override;
    // The file choices, the parse settings, then the inherited keys.
    bool SameAs(const TDataConvertModel& other) override;
    void CreateDataReader() override;
    // The file-name column flags, then the parse settings.
    void ConfigDataReader() override;
    // The file's settled stamp, its name, the file-name column flags and the parse settings.
    std::string RefreshKey() override;
    bool HasColumnNames() override { return ParseOptions->Header; }
    // Single file: the URL when there is one, else the chosen file.
    std::string GetSourceDescription() override;
    // Single file: the chosen file; in a set: the set's current file.
    std::string GetSourceFile() override;
    // Also the file the parse settings read (and, for a single file, the
    // chosen file, so that every copy of the name agrees).
    void SetSourceFile(const std::string& fileName) override;

    bool IsSingleFile() const { return SetType == SetType1To1; }
    // The reader, once created.
    TTxtReader* GetTxtReader();

    std::unique_ptr<TTxtFileChoiceOptions> FileChoice;
    std::unique_ptr<TTxtParseOptions> ParseOptions;
};

}  // namespace qm
