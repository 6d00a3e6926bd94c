#pragma once
#include "session/ui/UDataConvertView.h"

class QComboBox;
class QLabel;

namespace qm {

class TConvertRowsSelectUIPackage;
class TSpinEdit;

// "All" or "Part" of the rows: the rows and skip fields show only for "Part".
class TConvertRowsSelectView : public TDataConvertView {
    QM_CLASS(TConvertRowsSelectView)
public:
    explicit TConvertRowsSelectView(TConvertRowsSelectUIPackage& package);

    // The first choice ("All"), the fields hidden; reports nothing.
    void ResetView();
    // Shows or hides the fields by the choice, then reports the change.
    void ComboChange(QObject* sender);
    void ShowFields(bool visible);

    QComboBox* ConvertRowsCombo;
    TSpinEdit* ConvertRowsEdit;
    TSpinEdit* SkipRowsEdit;
    QLabel* SkipRowsLabel;
};

}  // namespace qm
