#pragma once
#include <string>

#include "foundation/UDataConvertModel.h"
#include "foundation/UStringList.h"

namespace qm {

// The items chosen from a list (the tables of a schema), in list order.
class TSourceItemsOptions : public TDataConvertModel {
    QM_CLASS(TSourceItemsOptions)
public:
    // "SelectedItems" in delimited form: "," between names, a name with a
    // blank, control character, "," or double quote between double quotes.
    void SaveToFile(const std::string& fileName, const std::string& section) override;
    // "SelectedItems"; when it names none: "Tables", then "Collections", then
    // "TableMaps" ("flag#name" entries joined by "|"; the names whose flag is
    // true). A TableMaps entry without "#" or with a flag that is no boolean
    // text raises.
    void LoadFromFile(const std::string& fileName, const std::string& section) override;
    // The same names in the same order.
    bool SameAs(const TDataConvertModel& other) override;

    void SetItems(const TStringList& items) { Items = items; }

    // The names of a delimited-form key, none when it is missing or empty.
    static TStringList ReadDelimitedNames(const TMyIniFile& ini, const std::string& section,
                                          const std::string& key);
    // The chosen names of the map form.
    static TStringList ParseTableMaps(const std::string& text);

    TStringList Items;
};

}  // namespace qm
