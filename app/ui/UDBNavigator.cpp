/*
 * Builds a row of nine buttons and turns their clicks into calls on a data set model. Each click
 * runs one model action, recomputes which buttons make sense and then emits Clicked. The model's
 * StateChanged signal triggers the same recomputation, so changes made elsewhere show here too.
 * Without an open model every button is disabled and a click does nothing.
 */
#include "app/ui/UDBNavigator.h"

#include <QHBoxLayout>

#include "app/ui/UPanDBGrid.h"
#include "foundation/ui/USlotGuard.h"

namespace qm {

TDBNavigator::TDBNavigator(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    const struct {
        TNavigateBtn Button;
        const char* Name;
        const char* Text;
        const char* Hint;
    } specs[] = {
        {TNavigateBtn::nbFirst, "nbFirst", "|<", "First record"},
        {TNavigateBtn::nbPrior, "nbPrior", "<", "Prior record"},
        {TNavigateBtn::nbNext, "nbNext", ">", "Next record"},
        {TNavigateBtn::nbLast, "nbLast", ">|", "Last record"},
        {TNavigateBtn::nbInsert, "nbInsert", "+", "Insert record"},
        {TNavigateBtn::nbDelete, "nbDelete", "-", "Delete record"},
        {TNavigateBtn::nbEdit, "nbEdit", "Edit", "Edit record"},
        {TNavigateBtn::nbPost, "nbPost", "Post", "Post edit"},
        {TNavigateBtn::nbCancel, "nbCancel", "Cancel", "Cancel edit"},
    };
    for (const auto& spec : specs) {
        auto* button = new QToolButton(this);
        button->setObjectName(spec.Name);
        button->setText(spec.Text);
        button->setToolTip(spec.Hint);
        button->setAutoRaise(true);
        layout->addWidget(button);
        buttons_[spec.Button] = button;
        // The lambda outlives the local specs array, so it captures a copy of the value and not
        // the loop's reference.
        const TNavigateBtn which = spec.Button;
        connect(button, &QToolButton::clicked, this, Guarded([this, which](auto&&...) { BtnClick(which); }));
    }
    layout->addStretch();
    // Must follow the loop: UpdateButtons dereferences all nine map entries, and a missing one
    // would be created as a null pointer.
    UpdateButtons();
}

void TDBNavigator::SetDataSource(TDataSetModel* model) {
    model_ = model;
    if (model_) connect(model_, &TDataSetModel::StateChanged, this, [this] { UpdateButtons(); });
    // Needed for a null model too, since that is what disables the buttons.
    UpdateButtons();
}

void TDBNavigator::BtnClick(TNavigateBtn button) {
    // BtnClick is public and can be called without a button, so it can't rely on the enabled
    // states.
    if (!model_ || !model_->IsOpen()) return;
    switch (button) {
        case TNavigateBtn::nbFirst: model_->First(); break;
        case TNavigateBtn::nbPrior: model_->Prior(); break;
        case TNavigateBtn::nbNext: model_->Next(); break;
        case TNavigateBtn::nbLast: model_->Last(); break;
        case TNavigateBtn::nbInsert: model_->Insert(); break;
        case TNavigateBtn::nbDelete: model_->Delete(); break;
        case TNavigateBtn::nbEdit: model_->Edit(); break;
        case TNavigateBtn::nbPost: model_->Post(); break;
        case TNavigateBtn::nbCancel: model_->Cancel(); break;
    }
    // Refreshed before the signal, so a listener on Clicked finds the button states already
    // matching the new row.
    UpdateButtons();
    emit Clicked(button);
}

void TDBNavigator::UpdateButtons() {
    const bool open = model_ && model_->IsOpen();
    TDataSet* ds = open ? model_->DataSet() : nullptr;
    const bool browsing = open && ds->State() == TDataSetState::dsBrowse;
    // Every open state other than browse counts as editing, inserting included.
    const bool editing = open && !browsing;
    const bool modifiable = open && ds->CanModify();
    // RecNo counts from 1, so a value below 1 means there is no current row to edit or delete.
    const bool rows = open && ds->RecNo() >= 1;
    const bool atFirst = !open || ds->RecNo() <= 1;
    // The last row read is the end only when nothing is left to read. At RecNo 50 with 50 rows
    // read, Next and Last stay enabled while AllRead is false and go off once it is true.
    const bool atLast = !open || (ds->AllRead() && ds->RecNo() >= ds->RowsRead());
    buttons_[TNavigateBtn::nbFirst]->setEnabled(open && !atFirst);
    buttons_[TNavigateBtn::nbPrior]->setEnabled(open && !atFirst);
    buttons_[TNavigateBtn::nbNext]->setEnabled(open && !atLast);
    buttons_[TNavigateBtn::nbLast]->setEnabled(open && !atLast);
    buttons_[TNavigateBtn::nbInsert]->setEnabled(modifiable);
    buttons_[TNavigateBtn::nbDelete]->setEnabled(modifiable && rows);
    // Edit needs browse state while Post and Cancel need its opposite, so Edit is never enabled
    // together with them.
    buttons_[TNavigateBtn::nbEdit]->setEnabled(modifiable && browsing && rows);
    buttons_[TNavigateBtn::nbPost]->setEnabled(modifiable && editing);
    buttons_[TNavigateBtn::nbCancel]->setEnabled(modifiable && editing);
}

}  // namespace qm
