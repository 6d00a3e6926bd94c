#pragma once
#include "session/UConvertRowsSelectOptions.h"
#include "session/ui/UConvertRowsSelectView.h"
#include "session/ui/UDataConvertController.h"

namespace qm {

// The rows to convert: the summary page's choice into TConvertRowsSelectOptions and back.
class TConvertRowsSelectController : public TDataConvertController {
    QM_CLASS(TConvertRowsSelectController)
public:
    void SetModel(TDataConvertModel* model) override;
    // The package must be a TConvertRowsSelectUIPackage.
    void InitUI(TUIPackage* package) override;
    // The choice's text; the rows (0 for "All") and the skip count.
    void SaveSessionOptions() override;
    // A known choice (any letter case) is selected, and "part" shows the fields.
    void LoadSessionOptions() override;

    TConvertRowsSelectOptions* Options = nullptr;
    TConvertRowsSelectView* RowsView = nullptr;  // View, typed
};

}  // namespace qm
