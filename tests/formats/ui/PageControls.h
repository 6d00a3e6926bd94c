#pragma once
// The controls of a wizard page by name, as the page tests use them.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QWidget>

#include "foundation/ui/UUIUtil.h"

namespace qm::test {

struct TPageControls {
    template <class T = QWidget>
    static T* Control(QWidget* page, const char* name) {
        return UUIUtil::FindControlOrRaise<T>(page, name);
    }
    static void Click(QWidget* page, const char* button) { Control<QAbstractButton>(page, button)->click(); }
    // The user picks an item of a drop-down list.
    static void Choose(QWidget* page, const char* combo, const char* text) {
        auto* box = Control<QComboBox>(page, combo);
        const int index = box->findText(text, Qt::MatchFixedString);
        ASSERT_GE(index, 0) << text;
        box->setCurrentIndex(index);
        emit box->activated(index);
    }
};

}  // namespace qm::test
