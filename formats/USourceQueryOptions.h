#pragma once
#include <string>

#include "foundation/UDataConvertModel.h"

namespace qm {

// The text of a source query.
class TSourceQueryOptions : public TDataConvertModel {
    QM_CLASS(TSourceQueryOptions)
public:
    // "Sql" on one line: line breaks as CR LF, each written as "{<br>}".
    void SaveToFile(const std::string& fileName, const std::string& section) override;
    // "Sql", every "{<br>}" back to CR LF.
    void LoadFromFile(const std::string& fileName, const std::string& section) override;
    // The trimmed texts, line breaks alike, are equal.
    bool SameAs(const TDataConvertModel& other) override;

    // Every CR, LF and CR LF as CR LF.
    static std::string NormalizeLineBreaks(const std::string& text);

    std::string Sql;
};

}  // namespace qm
