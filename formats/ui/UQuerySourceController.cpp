/*
 * Moves the SQL text between a page's editor and the session options, and lets a query source
 * reuse that as a sub-controller. The outer controller passes down the query part of its model and
 * the query package of its own package, and relays the inner controller's changes as its own.
 */
#include "formats/ui/UQuerySourceController.h"

#include <QAbstractButton>

#include "foundation/URttiUtil.h"
#include "foundation/UStringUtil.h"
#include "foundation/ui/UQtText.h"
#include "foundation/ui/UUIUtil.h"
#include "platform/ui/UCodeEdit.h"
#include "platform/ui/UDialogService.h"

namespace qm {

TSourceQueryView::TSourceQueryView(TSourceQueryUIPackage& package) : Package(package) {
    // The button is optional; without it this view hooks up no event.
    if (Package.GetFieldsButton)
        SetEvent(Package.GetFieldsButton, "OnClick", [this](QObject* sender) { DoChange(sender); });
}

bool TSourceQueryView::Validate() {
    // Trimmed for the test only: a query of blanks is refused, but GetSql keeps outer blanks.
    if (!UStringUtil::Trim(GetSql()).empty()) return true;
    Dialogs().ShowWarning("Please input query.");
    UUIUtil::FocusIfEnabled(Package.SqlEdit);
    return false;
}

std::string TSourceQueryView::GetSql() const {
    return TSourceQueryOptions::NormalizeLineBreaks(FromQ(Package.SqlEdit->text()));
}

void TSourceQueryView::SetSql(const std::string& sql) { Package.SqlEdit->setText(ToQ(sql)); }

void TSourceQueryController::SetModel(TDataConvertModel* model) {
    TDataConvertController::SetModel(model);
    QueryOptions = TRttiUtil::CastTo<TDataConvertModel, TSourceQueryOptions>(model);
}

void TSourceQueryController::InitUI(TUIPackage* package) {
    // The view first exists here, so loading or saving options must come after InitUI.
    View = std::make_unique<TSourceQueryView>(*CastPartPackage<TSourceQueryUIPackage>(package));
}

void TSourceQueryController::LoadSessionOptions() {
    // Events are off while the editor is filled, so that loading is not taken for a user's change.
    View->DetachEvents();
    QueryView().SetSql(QueryOptions->Sql);
    View->AttachEvents();
}

void TSourceQueryController::SaveSessionOptions() { QueryOptions->Sql = QueryView().GetSql(); }

TQuerySourceController::TQuerySourceController() : QueryController(std::make_unique<TSourceQueryController>()) {
    AddSubController(QueryController.get());
    QueryController->OnChange = [this](QObject* sender) { DoChange(sender); };
}

TQuerySourceController::~TQuerySourceController() = default;

void TQuerySourceController::SetModel(TDataConvertModel* model) {
    TSourceController::SetModel(model);
    QuerySourceOptions = TRttiUtil::CastTo<TDataConvertModel, TQuerySourceOptions>(model);
    // The sub-controller gets a raw pointer; the query part still belongs to the outer options.
    QueryController->SetModel(QuerySourceOptions->QueryPart.get());
}

void TQuerySourceController::InitUIForSubControllers() {
    QueryController->SetUIPackage(CastPartPackage<TQuerySourceUIPackage>(UIPackage)->QueryPackage.get());
}

}  // namespace qm
