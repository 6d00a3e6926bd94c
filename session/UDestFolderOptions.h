#pragma once
#include <string>

#include "foundation/UDataConvertModel.h"

namespace qm {

// The output folder of an N-to-N unload and the encoding of its files.
class TDestFolderOptions : public TDataConvertModel {
    QM_CLASS(TDestFolderOptions)
public:
    // DestFolder starts as "export_tables" in the user's documents folder.
    TDestFolderOptions();

    // "DestFolder", "Encoding".
    void SaveToFile(const std::string& fileName, const std::string& section) override;
    // Older sessions keep "DataFolder", and "UseUnicode" for the encoding.
    void LoadFromFile(const std::string& fileName, const std::string& section) override;
    bool SameAs(const TDataConvertModel& other) override;

    std::string DestFolder;
    std::string Encoding;
};

}  // namespace qm
