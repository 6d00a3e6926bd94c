#pragma once
#include "foundation/UObject.h"

class QWidget;

namespace qm {

// Finds the controls of a part on a page form.
class TUIPackage : public TObject {
    QM_CLASS(TUIPackage)
public:
    // Each control by its object name, of the class the part expects;
    // a missing one raises "Can not find '<name>' in '<form name>'".
    virtual void BindControls(QWidget*) {}
};

}  // namespace qm
