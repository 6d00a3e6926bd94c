#pragma once
#include <memory>
#include <string>

#include "session/ui/UWizardDlg.h"

namespace Ui {
class SelectSourceDBSchemaDlg;
}

namespace qm {

// The source set page of unloads of several tables: a schema and its tables (views with "Show
// Views") to tick in "grdTableList".
class TSelectSourceDBSchemaDlg : public TWizardDlg {
    Q_OBJECT
    QM_CLASS(TSelectSourceDBSchemaDlg)
public:
    TSelectSourceDBSchemaDlg();
    ~TSelectSourceDBSchemaDlg() override;

    std::unique_ptr<Ui::SelectSourceDBSchemaDlg> ui;
};

}  // namespace qm
