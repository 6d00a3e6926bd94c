#pragma once

#include "session/ui/UItemMapColumnControllers.h"

namespace qm {

class TDBDictionary;
class TItemMapUIPackage;

// The tables of a "Tables To Files" unload: all take part (no Include
// column); the "..." of a table shows its rows.
class TTableItemMapSourceColumnView : public TItemMapSourceColumnView {
    QM_CLASS(TTableItemMapSourceColumnView)
public:
    explicit TTableItemMapSourceColumnView(TItemMapUIPackage& package);

    void PrepareColumns() override;
    // "View Data" on the select-all statement of the selected row's table;
    // no schema for databases without schemas.
    void ViewTableData();

    TDBDictionary* Dictionary = nullptr;  // the source database's
};

class TTableItemMapSourceColumnController : public TItemMapSourceColumnController {
    QM_CLASS(TTableItemMapSourceColumnController)
public:
    void InitUI(TUIPackage* package) override;
};

// File destinations name their items themselves: the column shows nothing.
class TFileItemMapDestColumnView : public TItemMapDestColumnView {
    QM_CLASS(TFileItemMapDestColumnView)
public:
    using TItemMapDestColumnView::TItemMapDestColumnView;
    void PrepareColumn() override {}
};

class TFileItemMapDestColumnController : public TItemMapDestColumnController {
    QM_CLASS(TFileItemMapDestColumnController)
public:
    void InitUI(TUIPackage* package) override;
    void SourceSetChanged() override {}
    void DestSetChanged(QObject*) override {}
    void AfterRun() override {}
};

// File destinations have no per-item field settings.
class TNullItemMapFiledsConfigColumnController : public TItemMapFiledsConfigColumnController {
    QM_CLASS(TNullItemMapFiledsConfigColumnController)
public:
    void UpdateFromSets() override {}
};

}  // namespace qm
