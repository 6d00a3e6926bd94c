#pragma once
// The unload wizards on the product's factories over a SQLite source, for
// the unload pages' tests.
#include <QAbstractButton>
#include <QComboBox>
#include <QPlainTextEdit>

#include "LoadPageKit.h"
#include "PageControls.h"
#include "app/ui/UQuillmoorSessionUIFactory.h"
#include "foundation/UConvertTypeOptions.h"
#include "foundation/ui/UQtText.h"
#include "foundation/ui/UUIUtil.h"
#include "session/UConvertApp.h"
#include "session/UConvertSession.h"
#include "session/ui/UConvertWizard.h"
#include "session/ui/USessionUIClassInit.h"
#include "tests/database/TestUtil.h"
#include "tests/ui/QmUiTest.h"

namespace qm::test {

// EMP (25 rows), DEPT (3 rows) and the view V_EMP in the source database;
// the settings store in the test's own folder.
class UnloadPageTest : public TUiTest, protected TPageControls {
protected:
    void SetUp() override {
        TUiTest::SetUp();
        env.Set("XDG_CONFIG_HOME", Db.Dir.Path("config"));
        env.Set("XDG_DOCUMENTS_DIR", Db.Dir.Path(""));
        std::string sql = "create table EMP (ID integer, NAME varchar(20));"
                          "create table DEPT (ID integer, DNAME varchar(20));"
                          "create view V_EMP as select * from EMP;";
        for (int i = 1; i <= 25; ++i)
            sql += "insert into EMP values (" + std::to_string(i) + ", 'name " + std::to_string(i) + "');";
        sql += "insert into DEPT values (1, 'a'), (2, 'b'), (3, 'c');";
        Db.Execute(sql);
        RegisterSessionUIClasses();
        App = TConvertApp::Create<TProductTestApp>();
        UiFactory = std::make_unique<TQuillmoorSessionUIFactory>(*App->SessionObjectFactory);
        GlobalSessionUIFactory = UiFactory.get();
    }
    // The pages are grabbed before the wizard goes.
    void TearDown() override {
        TUiTest::TearDown();
        Wizard.reset();
        GlobalSessionUIFactory = nullptr;
        UiFactory.reset();
        App.reset();
    }
    // The wizard of an unload task into the given destination type.
    TConvertWizard& Build(const std::string& convertType, const std::string& destType) {
        Options = TConvertTypeOptions::CreateFromConvertType(convertType);
        Options->DestType = destType;
        Wizard = TConvertSessionUIFactory::NewWizard(*Options);
        return *Wizard;
    }
    TWizardDlg* SourcePage() const { return Wizard->Pages[0].get(); }
    static QStringList Items(QWidget* page, const char* combo) {
        QStringList items;
        auto* box = Control<QComboBox>(page, combo);
        for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
        return items;
    }
    std::string Memo() { return FromQ(Control<QPlainTextEdit>(Wizard->ConvertPage, "memOutput")->toPlainText()); }
    // The pages stay offscreen: a control counts as shown when its page would show it.
    static bool Shown(QWidget* control) { return control->isVisibleTo(control->window()); }

    TSqliteTarget Db{""};
    TScopedEnv env;
    std::unique_ptr<TProductTestApp> App;
    std::unique_ptr<TQuillmoorSessionUIFactory> UiFactory;
    std::unique_ptr<TConvertTypeOptions> Options;
    std::unique_ptr<TConvertWizard> Wizard;
    std::vector<std::unique_ptr<TWizardDlg>> Pages;  // grabbed before they go
};

}  // namespace qm::test
