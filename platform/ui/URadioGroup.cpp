/*
 * Gives every item a radio button whose id in the button group is the item's position, so a click
 * and a call from code both end in setItemIndex, the one place that stores the index and emits the
 * signal. Placing the buttons is a separate step, repeated when the items or the column count
 * change.
 */
#include "platform/ui/URadioGroup.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QRadioButton>

namespace qm {

TRadioGroup::TRadioGroup(QWidget* parent)
    : QGroupBox(parent), buttons_(new QButtonGroup(this)), layout_(new QGridLayout(this)) {
    connect(buttons_, &QButtonGroup::idClicked, this, &TRadioGroup::setItemIndex);
    // Narrow gaps, so that many columns fit the width of a small dialog.
    layout_->setContentsMargins(6, 2, 6, 2);
    layout_->setHorizontalSpacing(2);
}

void TRadioGroup::setItems(const QStringList& items) {
    for (QAbstractButton* button : buttons_->buttons()) {
        buttons_->removeButton(button);
        delete button;
    }
    items_ = items;
    for (int i = 0; i < items_.size(); ++i) buttons_->addButton(new QRadioButton(items_[i], this), i);
    placeButtons();
    setItemIndex(-1);
}

void TRadioGroup::setColumns(int columns) {
    columns_ = qMax(1, columns);
    placeButtons();
}

void TRadioGroup::placeButtons() {
    for (QAbstractButton* button : buttons_->buttons()) layout_->removeWidget(button);
    const int count = static_cast<int>(items_.size());
    // Rounds up: 7 items in 3 columns give 3 rows, and item 4 lands in row 1, column 1.
    const int rows = qMax(1, (count + columns_ - 1) / columns_);
    for (int i = 0; i < count; ++i) layout_->addWidget(buttons_->button(i), i % rows, i / rows);
    // Equal columns, as wide as the group allows.
    for (int c = 0; c < layout_->columnCount(); ++c) layout_->setColumnStretch(c, c < columns_ ? 1 : 0);
}

void TRadioGroup::setItemIndex(int index) {
    if (index < -1 || index >= items_.size()) index = -1;
    if (QAbstractButton* button = buttons_->button(index)) {
        button->setChecked(true);
    } else if (QAbstractButton* checked = buttons_->checkedButton()) {
        // An exclusive group does not let its checked button be unchecked, so the rule is lifted
        // for that one step.
        buttons_->setExclusive(false);
        checked->setChecked(false);
        buttons_->setExclusive(true);
    }
    if (index == itemIndex_) return;
    itemIndex_ = index;
    emit itemIndexChanged(index);
}

}  // namespace qm
