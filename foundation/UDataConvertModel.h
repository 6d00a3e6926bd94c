#pragma once
#include <string>

#include "foundation/UMyIniFile.h"
#include "foundation/UObject.h"
#include "foundation/URttiUtil.h"

namespace qm {

// Base of every option model: it saves itself into one section of a session
// file, loads itself from it, compares itself and describes itself.
// Rules for every model:
// - SaveToFile writes each key through TMyIniFile on the file name as given;
//   flags as "1" / "0"; keys it does not write stay in the file.
// - LoadFromFile reads through LoadIni (the absolute file name); a missing key
//   gives the model's default (empty text, false); a flag is true for an
//   integer other than 0 and keeps its default when the value is no integer.
// - SameAs casts the other model with SameClass (an unrelated class raises
//   the cast error) and compares every saved value, texts case-sensitively.
class TDataConvertModel : public TObject {
    QM_CLASS(TDataConvertModel)
public:
    virtual void SaveToFile(const std::string& fileName, const std::string& section) = 0;
    virtual void LoadFromFile(const std::string& fileName, const std::string& section) = 0;
    virtual bool SameAs(const TDataConvertModel& other) = 0;
    // Called after loading, to rebuild what depends on the keys.
    virtual void Refresh() {}
    // "DataConvertModel class " and the class name; descendants append lines.
    virtual std::string Describe();

    // The INI reader of LoadFromFile.
    static TMyIniFile LoadIni(const std::string& fileName);

protected:
    template <class T>
    static const T& SameClass(const TDataConvertModel& other) {
        return *TRttiUtil::CastTo<const TDataConvertModel, const T>(&other);
    }
};

}  // namespace qm
