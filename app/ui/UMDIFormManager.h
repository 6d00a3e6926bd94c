#pragma once
#include <memory>

#include "app/ui/UFormManager.h"
#include "app/ui/UMDIPager.h"

namespace qm {

// The child windows as maximised MDI children with a tab each.
class TMDIFormManager : public TFormManager {
public:
    TMDIFormManager(QWidget* mainForm, QMdiArea* area, QTabBar* pageControl)
        : MainForm(mainForm), Pager(std::make_unique<TMDIPager>(mainForm, area, pageControl)) {}

    void ActivateForm(int index) override { Pager->SetActivePage(index); }
    int GetFormCount() const override { return Pager->GetPageCount(); }
    void CloseAllForms() override { Pager->CloseAll(); }

    QWidget* MainForm;  // not owned
    std::unique_ptr<TMDIPager> Pager;
};

}  // namespace qm
