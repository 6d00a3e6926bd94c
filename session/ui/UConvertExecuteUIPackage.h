#pragma once
#include <memory>
#include <string>

#include "session/ui/UOutputUIPackage.h"

class QAbstractButton;

namespace qm {

// The convert page of a run: its progress display and its "btnView" button.
class TConvertExecuteUIPackage : public TPartUIPackage {
    QM_CLASS(TConvertExecuteUIPackage)
public:
    TConvertExecuteUIPackage();
    ~TConvertExecuteUIPackage() override;

    // The output package first, on the same page.
    void BindControls(QWidget* form) override;
    // "btnView" reads "View Last", now or once it is bound.
    void SetViewCaption();

    std::unique_ptr<TOutputUIPackage> OutputPackage;
    QAbstractButton* ViewButton = nullptr;  // "btnView"

private:
    std::string viewCaption_;
};

}  // namespace qm
