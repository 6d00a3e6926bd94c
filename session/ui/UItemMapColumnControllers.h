#pragma once
#include <string>

#include "foundation/UStringList.h"
#include "session/UNToNItemMapOptions.h"
#include "session/ui/UDataConvertController.h"
#include "session/ui/UDataConvertView.h"

class QAbstractButton;

namespace qm {

class TColumnGrid;
class TItemMapUIPackage;

// The item grid's columns: Include (0), source item (1), destination item
// (2), fields (3), result (4) and rows (5).
enum TItemMapColumn { imcInclude, imcSource, imcDest, imcFields, imcResult, imcRows };

// Which source items take part: the Include and source item columns.
class TItemMapSourceColumnView : public TDataConvertView {
    QM_CLASS(TItemMapSourceColumnView)
public:
    // Select All and Select None change the boxes without reporting a change.
    explicit TItemMapSourceColumnView(TItemMapUIPackage& package);

    // "please select items" when no row is included.
    bool Validate() override;
    // Called by the subclass's constructor once the view stands.
    virtual void PrepareColumns() = 0;

    std::string GetItemText(int row) const;
    static int GetIncludeColumnIndex() { return imcInclude; }
    static int GetItemColumnIndex() { return imcSource; }
    // One included row per name.
    void SetItems(const TStringList& names);
    // Rows whose item is among the names (without regard to case) are
    // included, the others not; an empty grid gets the names.
    void CheckItems(const TStringList& names);
    TStringList GetCheckedItems() const;
    // True for an empty grid.
    bool AllChecked() const;
    void CheckAllIf(bool flag);
    void SetAllChecked(bool checked);
    void HideIncludeColumn();

    TColumnGrid* Grid;
    QAbstractButton* SelectAllButton;
    QAbstractButton* SelectNoneButton;
    std::string SetName;
};

// The source column's part: the items of the source set, and which take part.
class TItemMapSourceColumnController : public TDataConvertController {
    QM_CLASS(TItemMapSourceColumnController)
public:
    void SetModel(TDataConvertModel* model) override;
    // PrepareItems, then the boxes from the saved items (all when
    // IncludeAllSourceItems).
    void LoadSessionOptions() override;
    // The included items, and whether all are.
    void SaveSessionOptions() override;
    // The rows from the source set's items, all included.
    void FillItems();
    virtual void PrepareItems() {}

    TItemMapSourceColumnView& SourceView() const;

    TNToNItemMapOptions* ItemMapOptions = nullptr;
    TItemMapSourceColumnOptions* SourceColumnOptions = nullptr;
};

// What each item is written to: the destination item column and the columns
// a run fills in.
class TItemMapDestColumnView : public TDataConvertView {
    QM_CLASS(TItemMapDestColumnView)
public:
    explicit TItemMapDestColumnView(TColumnGrid* grid) : Grid(grid) {}

    virtual void PrepareColumn() = 0;
    static int GetSourceItemColumn() { return imcSource; }
    static int GetDestItemColumn() { return imcDest; }
    static int GetFieldsColumn() { return imcFields; }
    static int GetResultColumn() { return imcResult; }
    static int GetRowsColumn() { return imcRows; }
    // Columns 1 and 3 take its width.
    void HideDestItemColumn();
    // Columns 1 and 4 take its width.
    void HideFieldsColumn();

    TColumnGrid* Grid;
};

class TItemMapDestColumnController : public TDataConvertController {
    QM_CLASS(TItemMapDestColumnController)
public:
    void SetModel(TDataConvertModel* model) override;
    // After the subclass made View: hides the columns it is asked to.
    void InitUI(TUIPackage* package) override;
    virtual void SourceSetChanged() = 0;
    virtual void DestSetChanged(QObject* sender) = 0;
    virtual void AfterRun() = 0;

    bool HideDestItemColumn = false;
    bool HideFieldsColumn = false;
    TNToNItemMapOptions* ItemMapOptions = nullptr;
};

// Per-item field settings of the item grid.
class TItemMapFiledsConfigColumnController : public TDataConvertController {
    QM_CLASS(TItemMapFiledsConfigColumnController)
public:
    virtual void UpdateFromSets() = 0;
};

}  // namespace qm
