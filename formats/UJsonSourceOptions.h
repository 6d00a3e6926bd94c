#pragma once
#include <cstdint>
#include <string>

#include "formats/UJsonReader.h"
#include "session/UFileSourceOptions.h"

namespace qm {

// The JSON source of a session: which records of the file become rows and
// how they are flattened (see TJsonReader). Session keys after the inherited
// ones: "DataItem", "Sublevel" (default 1), "RecordOn", "ArrayDataMode"
// (default "Use First Item").
class TJsonSourceOptions : public TFileSourceOptions {
    QM_CLASS(TJsonSourceOptions)
public:
    void SaveToFile(const std::string& fileName, const std::string& section) override;
    void LoadFromFile(const std::string& fileName, const std::string& section) override;
    bool SameAs(const TDataConvertModel& other) override;
    // A new TJsonReader.
    void CreateDataReader() override;
    // The file, the record path (for a folder of files that each go to their
    // own table: the saved path when the file has columns there, else its
    // first root item) and the flattening settings; the item is named after
    // the path.
    void ConfigDataReader() override;

    // Stores the path; unless it is "{}" or "[]", the item is named after it.
    void SetDataItem(const std::string& path);
    // The last segment of a path; for one element of an array ("items^2"),
    // the array's name made singular ("item", "CATEGORIES^0" gives "category").
    static std::string DeriveTableName(const std::string& path);

    std::string DataItem;
    std::int32_t Sublevel = 1;
    std::string RecordOn;
    std::string ArrayDataMode{TJsonReader::UseFirstItem};
};

}  // namespace qm
