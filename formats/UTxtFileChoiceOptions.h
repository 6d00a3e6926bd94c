#pragma once
#include <string>

#include "foundation/UDataConvertModel.h"

namespace qm {

// The file of a single-file text source.
class TTxtFileChoiceOptions : public TDataConvertModel {
    QM_CLASS(TTxtFileChoiceOptions)
public:
    // "SourceFile".
    void SaveToFile(const std::string& fileName, const std::string& section) override;
    // "SourceFile", else the older "DataFile".
    void LoadFromFile(const std::string& fileName, const std::string& section) override;
    bool SameAs(const TDataConvertModel& other) override;

    std::string FileName;
};

}  // namespace qm
