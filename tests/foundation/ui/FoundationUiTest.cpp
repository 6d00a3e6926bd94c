/*
 * Tests the helpers that find dialog controls by name and attach handlers to them by event name,
 * on one small Qt dialog with five controls. The fixture gives each control an object name,
 * because both the lookups and the error texts go by those names. Handlers are then set, read,
 * replaced, cleared and restored, and counters show which signals reach them. The last test throws
 * from a handler and follows the text into the recorded dialogs and the log.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <stdexcept>

#include "foundation/ULog.h"
#include "foundation/UMemoryLogAppender.h"
#include "foundation/ui/UControlEvents.h"
#include "foundation/ui/USlotGuard.h"
#include "foundation/ui/UUIUtil.h"
#include "platform/ui/USpinEdit.h"
#include "tests/ui/QmUiTest.h"

namespace qm::test {
namespace {

class FoundationUiTest : public TUiTest {
protected:
    void SetUp() override {
        TUiTest::SetUp();
        form.setObjectName("SimpleSummaryDlg");
        auto* layout = new QVBoxLayout(&form);
        // Adding a control to the layout makes the form its parent, so the form deletes the
        // controls and the fixture does not.
        for (QWidget* w : std::initializer_list<QWidget*>{combo, edit, check, button, spin}) layout->addWidget(w);
        combo->setObjectName("cbbSubLevel");
        combo->addItems({"1", "2", "3"});
        edit->setObjectName("edtLogFile");
        check->setObjectName("chkHeader");
        button->setObjectName("btnNext");
        spin->setObjectName("edtConvertRows");
    }

    QDialog form;
    // The controls are built with the fixture object, before SetUp runs, so a QApplication must
    // already exist by then.
    QComboBox* combo = new QComboBox;
    QLineEdit* edit = new QLineEdit;
    QCheckBox* check = new QCheckBox;
    QPushButton* button = new QPushButton;
    TSpinEdit* spin = new TSpinEdit;
};

TEST_F(FoundationUiTest, FindsControlsByNameWithoutCaseAndChecksTheirClass) {
    EXPECT_EQ(UUIUtil::FindComponentOrRaise(&form, "cbbSublevel"), combo);
    EXPECT_EQ(UUIUtil::FindControlOrRaise<QComboBox>(&form, "CBBSUBLEVEL"), combo);
    EXPECT_EQ(UUIUtil::FindComponentByName(&form, "edtSkipRows"), nullptr);
    EXPECT_EQ(UUIUtil::FindControl<QComboBox>(&form, "edtSkipRows"), nullptr);
    EXPECT_EQ(RaisedText([&] { UUIUtil::FindComponentOrRaise(&form, "edtSkipRows"); }),
              "Can not find 'edtSkipRows' in 'SimpleSummaryDlg'");
    // The control exists here but has another class, which raises a different text from a missing
    // name.
    EXPECT_EQ(RaisedText([&] { UUIUtil::FindControlOrRaise<QComboBox>(&form, "edtLogFile"); }),
              "Invalid class typecast: 'edtLogFile' is a QLineEdit, not a QComboBox");
}

TEST_F(FoundationUiTest, EventPropertiesHoldOneHandlerEach) {
    int changes = 0, other = 0;
    SetControlEvent(edit, "OnChange", [&](QObject* sender) {
        EXPECT_EQ(sender, edit);
        ++changes;
    });
    edit->setText("a");  // edits report changes made by code
    SetControlEvent(edit, "OnChange", [&](QObject*) { ++other; });  // replaces
    edit->setText("b");
    // The handler is kept by value, so it survives the clearing below and can be put back.
    const TNotifyEvent saved = GetControlEvent(edit, "OnChange");
    SetControlEvent(edit, "OnChange", {});
    edit->setText("c");
    EXPECT_FALSE(GetControlEvent(edit, "OnChange"));
    SetControlEvent(edit, "OnChange", saved);
    edit->setText("d");
    // "a" reaches the first handler, "b" and "d" the second, and "c" none: 1 and 2.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(other, 2);
    EXPECT_EQ(RaisedText([&] { SetControlEvent(edit, "OnExpanding", [](QObject*) {}); }),
              "Control 'edtLogFile' has no event OnExpanding");
}

TEST_F(FoundationUiTest, WhatFiresEachEvent) {
    int comboChanges = 0, checkClicks = 0, buttonClicks = 0, spinChanges = 0;
    SetControlEvent(combo, "OnChange", [&](QObject*) { ++comboChanges; });
    SetControlEvent(check, "OnClick", [&](QObject*) { ++checkClicks; });
    SetControlEvent(button, "OnClick", [&](QObject*) { ++buttonClicks; });
    SetControlEvent(spin, "OnChange", [&](QObject*) { ++spinChanges; });

    combo->setCurrentIndex(2);  // by code: no change for a combo box
    // Setting the index in code does not emit activated, so the signal is emitted by hand.
    emit combo->activated(1);   // the user's choice
    check->setChecked(true);    // by code: a check box reports it
    // This unticks the box again: one call for setChecked and one for click make 2.
    check->click();
    button->click();
    spin->setValue(5);
    EXPECT_EQ(comboChanges, 1);
    EXPECT_EQ(checkClicks, 2);
    EXPECT_EQ(buttonClicks, 1);
    EXPECT_EQ(spinChanges, 1);
}

TEST_F(FoundationUiTest, AnExceptionInAHandlerStaysOnThisSideOfTheEventLoop) {
    TMemoryLogAppender log;
    TLog::Global().AddAppender(&log);
    SetControlEvent(button, "OnClick", [](QObject*) { throw std::runtime_error("Can not save column 3"); });
    button->click();
    // An int carries no text, so the generic message is expected.
    RunGuarded([] { throw 42; });
    // The appender is a local object and has to leave the global log before it is destroyed.
    TLog::Global().RemoveAppender(&log);
    EXPECT_EQ(Dialogs->Texts(), (std::vector<std::string>{"Can not save column 3", "Unknown exception"}));
    EXPECT_NE(log.GetText().find("Can not save column 3"), std::string::npos);
}

}  // namespace
}  // namespace qm::test
