#pragma once
#include <cstdint>
#include <string>

#include "foundation/UDataConvertModel.h"

namespace qm {

// Which rows of a source to take: all of them, or with "part" (any case) a
// window of LoadRows rows after SkipRows rows.
class TConvertRowsSelectOptions : public TDataConvertModel {
    QM_CLASS(TConvertRowsSelectOptions)
public:
    // Keys "LoadRowsType", "LoadRows", "SkipRows".
    void SaveToFile(const std::string& fileName, const std::string& section) override;
    void LoadFromFile(const std::string& fileName, const std::string& section) override;
    bool SameAs(const TDataConvertModel& other) override;

    bool IsPart() const;

    std::string LoadRowsType;  // "All" or "Part" from the page
    std::int32_t LoadRows = 0;
    std::int32_t SkipRows = 0;
};

}  // namespace qm
