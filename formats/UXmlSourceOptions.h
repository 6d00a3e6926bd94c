#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "formats/UXmlReader.h"
#include "session/UFileSourceOptions.h"

namespace qm {

// The XML source of a session: which elements of the file become rows and
// how deep their columns are searched (see TXmlReader). Session keys after
// the inherited ones: "DataItem" (older sessions: "RecordTag", a plain record
// name), "Sublevel" (default 1), "RecordOn".
class TXmlSourceOptions : public TFileSourceOptions {
    QM_CLASS(TXmlSourceOptions)
public:
    void SaveToFile(const std::string& fileName, const std::string& section) override;
    void LoadFromFile(const std::string& fileName, const std::string& section) override;
    bool SameAs(const TDataConvertModel& other) override;
    // A new TXmlReader.
    void CreateDataReader() override;
    // The file, the record path and the search settings. For a folder whose
    // files go to their own tables, a file without columns at the saved path
    // is read at its root's first child element. The item is named after the
    // path.
    void ConfigDataReader() override;
    // Also a saved name ending in "^1" finds the plain name, and the reverse.
    std::ptrdiff_t IndexOfColumn(const std::string& name) override;

    // Stores the path; a non-empty one names the item.
    void SetDataItem(const std::string& path);
    // The element that holds the records: "books" for <root>|<books>|<book>,
    // "root" for <root>|<book>; an older "|book" stays as it is.
    static std::string DeriveTableName(const std::string& path);

    std::string DataItem;
    std::int32_t Sublevel = 0;
    std::string RecordOn;
};

}  // namespace qm
