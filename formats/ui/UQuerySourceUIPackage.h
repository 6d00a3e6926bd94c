#pragma once
#include <memory>

#include "session/ui/UPartUIPackage.h"
#include "session/ui/USourceUIPackage.h"

class QAbstractButton;

namespace qm {

class TCodeEdit;

// The query half of the query page: "edtSql" and, when the page has them,
// "btnGetFields" and "btnRun".
class TSourceQueryUIPackage : public TPartUIPackage {
    QM_CLASS(TSourceQueryUIPackage)
public:
    void BindControls(QWidget* form) override;

    TCodeEdit* SqlEdit = nullptr;
    QAbstractButton* GetFieldsButton = nullptr;  // null when the page has none
    QAbstractButton* RunButton = nullptr;        // null when the page has none
};

class TQuerySourceUIPackage : public TSourceUIPackage {
    QM_CLASS(TQuerySourceUIPackage)
public:
    TQuerySourceUIPackage();
    ~TQuerySourceUIPackage() override;

    void BindControls(QWidget* form) override { QueryPackage->BindControls(form); }

    std::unique_ptr<TSourceQueryUIPackage> QueryPackage;
};

}  // namespace qm
