/*
 * Supplies the source and destination columns of the item map for unloading tables to files. A
 * click on a table's button selects its row, builds a select-all statement through the source
 * dictionary and opens the rows in a data form.
 */
#include "formats/ui/UItemMapColumnParts.h"

#include "database/UDBDictionary.h"
#include "database/UDBGlobalStore.h"
#include "database/UDBObjectFactory.h"
#include "formats/ui/UTableSourceController.h"
#include "formats/ui/UViewDataForm.h"
#include "foundation/UUtf8.h"
#include "foundation/ui/UQtText.h"
#include "foundation/ui/USlotGuard.h"
#include "platform/ui/UColumnGrid.h"
#include "session/ui/UItemMapUIPackage.h"

namespace qm {

TTableItemMapSourceColumnView::TTableItemMapSourceColumnView(TItemMapUIPackage& package)
    : TItemMapSourceColumnView(package) {
    // Virtual calls made while the base is being constructed do not reach this class, so its
    // version is called here.
    PrepareColumns();
}

void TTableItemMapSourceColumnView::PrepareColumns() {
    Dictionary = SourceDBObject ? &SourceDBObject->GetDictionary() : nullptr;
    QObject::connect(Grid, &TColumnGrid::buttonClicked, Grid, Guarded([this](int column, int row) {
                         if (column != imcSource) return;
                         // ViewTableData works on the selected row, so the clicked row has to be
                         // selected first.
                         Grid->setSelectedRow(row);
                         ViewTableData();
                     }));
    HideIncludeColumn();
}

void TTableItemMapSourceColumnView::ViewTableData() {
    const int row = Grid->selectedRow();
    if (!Dictionary || row < 0) return;
    const std::string provider = UUtf8::AsciiLower(Dictionary->GetProviderName());
    // The provider name is compared in lower case. For these three the schema argument is empty;
    // for others it is SetName.
    const bool schemaless = provider == "access" || provider == "dbf" || provider == "sqlite";
    const std::string sql = Dictionary->GetSelectAllSql(schemaless ? std::string() : SetName, GetItemText(row));
    TViewDataForm form;
    form.SetLogon(SourceDBObject);
    form.ShowQuery(sql);
}

void TTableItemMapSourceColumnController::InitUI(TUIPackage* package) {
    View = std::make_unique<TTableItemMapSourceColumnView>(*CastPartPackage<TItemMapUIPackage>(package));
}

void TFileItemMapDestColumnController::InitUI(TUIPackage* package) {
    // View is set before the base's InitUI runs, so the base finds this class's view in place.
    View = std::make_unique<TFileItemMapDestColumnView>(CastPartPackage<TItemMapUIPackage>(package)->ItemGrid);
    TItemMapDestColumnController::InitUI(package);
}

}  // namespace qm
