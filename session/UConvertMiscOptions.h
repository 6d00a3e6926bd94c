#pragma once
#include <cstdint>
#include <string>

#include "foundation/UDataConvertModel.h"

namespace qm {

// The error limit and the log file of a run.
class TConvertMiscOptions : public TDataConvertModel {
    QM_CLASS(TConvertMiscOptions)
public:
    // Keys "ErrorsToAllow" (50 when a file lacks it) and "LogFile".
    void SaveToFile(const std::string& fileName, const std::string& section) override;
    void LoadFromFile(const std::string& fileName, const std::string& section) override;
    bool SameAs(const TDataConvertModel& other) override;

    std::int32_t ErrorsToAllow = 0;  // 0: no limit
    std::string LogFile;
};

}  // namespace qm
