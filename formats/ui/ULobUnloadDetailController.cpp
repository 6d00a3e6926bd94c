/*
 * Connects a page's LOB button to one options dialog, created with the controller and kept for its
 * lifetime. SetModel finds the options, InitUI hooks up the click, and each click loads the dialog
 * from those options and stores them back if it is accepted.
 */
#include "formats/ui/ULobUnloadDetailController.h"

#include <QAbstractButton>

#include "database/UBlobUnloadOptions.h"
#include "database/UDBDictionary.h"
#include "database/UDBGlobalStore.h"
#include "database/UDBObjectFactory.h"
#include "database/ui/UBlobUnloadOptionForm.h"
#include "foundation/URttiUtil.h"
#include "foundation/ui/USlotGuard.h"
#include "foundation/ui/UUIUtil.h"

namespace qm {

void TLobUnloadDetailUIPackage::BindControls(QWidget* form) {
    SettingButton = UUIUtil::FindControlOrRaise<QAbstractButton>(form, "btnBlobFieldSetting");
}

TLobUnloadDetailController::TLobUnloadDetailController() : Form(std::make_unique<TBlobUnloadOptionForm>()) {
    // With no source object there is no dialect to ask, so the type names are left unset.
    if (!SourceDBObject) return;
    const TDBHelper& dialect = SourceDBObject->GetDictionary().GetDBHelper();
    Form->SetBlobTypeName(dialect.GetBlobTypeNames());
    Form->SetClobTypeName(dialect.GetClobTypeNames());
}

// Defined here because unique_ptr needs the complete form type to delete it.
TLobUnloadDetailController::~TLobUnloadDetailController() = default;

void TLobUnloadDetailController::SetModel(TDataConvertModel* model) {
    TDataConvertController::SetModel(model);
    LobOptions = TRttiUtil::CastTo<TDataConvertModel, TBlobUnloadOptions>(model);
}

void TLobUnloadDetailController::InitUI(TUIPackage* package) {
    QAbstractButton* button = CastPartPackage<TLobUnloadDetailUIPackage>(package)->SettingButton;
    QObject::connect(button, &QAbstractButton::clicked, button, Guarded([this](bool) { OpenSettings(); }));
}

void TLobUnloadDetailController::OpenSettings() {
    if (!LobOptions) return;
    // Reloaded at each opening, since the same form may still hold edits from a cancelled one.
    Form->LoadFromOptions(*LobOptions);
    if (Form->Execute()) Form->SaveToOptions(*LobOptions);
}

}  // namespace qm
