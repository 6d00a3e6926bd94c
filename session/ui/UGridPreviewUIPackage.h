#pragma once
#include "session/ui/UPartUIPackage.h"

namespace qm {

class TStringGrid;

// The preview grid "grdPreview" of the summary page of table loads.
class TGridPreviewUIPackage : public TPartUIPackage {
    QM_CLASS(TGridPreviewUIPackage)
public:
    void BindControls(QWidget* form) override;

    TStringGrid* PreviewGrid = nullptr;
};

}  // namespace qm
