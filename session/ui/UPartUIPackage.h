#pragma once
#include "foundation/Exception.h"
#include "foundation/URttiUtil.h"
#include "session/ui/UUIPackage.h"

namespace qm {

// The base of every part's package, and the package of a part without controls.
class TPartUIPackage : public TUIPackage {
    QM_CLASS(TPartUIPackage)
};

// The package as the class a part expects; another class raises
// "Cast Error: TPartUIPackage to <T>, Real type: <class>". Null stays null.
template <class T>
T* CastPartPackage(TUIPackage* package) {
    if (package == nullptr) return nullptr;
    if (T* typed = dynamic_cast<T*>(package)) return typed;
    throw Exception(TRttiUtil::CastErrorText("TPartUIPackage", T::StaticClassName(), package->ClassName()));
}

}  // namespace qm
