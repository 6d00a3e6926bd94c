/*
 * Sets up the surroundings of a load wizard in dependency order: the target database with the
 * fixture, then the application, then the UI factory built on it and published globally. Build
 * makes the wizard, ToSummary fills its first pages, and Memo and Count read the result from the
 * convert page and from the database.
 */
#pragma once
// The load wizards offscreen, on the product's factories and a SQLite target:
// the fixture and the steps a user takes through the pages.
#include <QAbstractButton>
#include <QComboBox>
#include <QPlainTextEdit>
#include <memory>
#include <string>

#include "LoadPageKit.h"
#include "PageControls.h"
#include "app/ui/UQuillmoorSessionUIFactory.h"
#include "foundation/UConvertTypeOptions.h"
#include "foundation/ui/UQtText.h"
#include "foundation/ui/UUIUtil.h"
#include "platform/ui/UFileNameEdit.h"
#include "services/dac/UUniQuery.h"
#include "session/UConvertApp.h"
#include "session/ui/UConvertSessionUIFactory.h"
#include "session/ui/UConvertWizard.h"
#include "session/ui/USessionUIClassInit.h"
#include "tests/ui/QmUiTest.h"

namespace qm::test {

class TLoadWizardFixture : public TUiTest, protected TPageControls {
protected:
    void SetUp() override {
        TUiTest::SetUp();
        RegisterSessionUIClasses();
        App = MakeApp();
        // The session factory is dereferenced here, so MakeApp must return an application that
        // already has one.
        UiFactory = std::make_unique<TQuillmoorSessionUIFactory>(*App->SessionObjectFactory);
        GlobalSessionUIFactory = UiFactory.get();
    }
    void TearDown() override {
        // Undone in reverse: the wizard goes while its factories still stand, and the global
        // pointer is cleared before the factory it points to.
        wizard_.reset();
        GlobalSessionUIFactory = nullptr;
        UiFactory.reset();
        App.reset();
        TUiTest::TearDown();
    }
    TConvertWizard& Build(const std::string& convertType) {
        options_ = TConvertTypeOptions::CreateFromConvertType(convertType);
        wizard_ = TConvertSessionUIFactory::NewWizard(*options_);
        return *wizard_;
    }
    // The source file and the table PEOPLE chosen, with the load type when given: the summary
    // page shows.
    void ToSummary(TConvertWizard& wizard, const std::string& csv, const char* loadType = nullptr) {
        Control<TFileNameEdit>(wizard.Pages[0].get(), "edtDataFile")->setFileName(ToQ(csv));
        Click(wizard.Pages[0].get(), "btnNext");
        Choose(wizard.DestPage, "cbbDestTable", "PEOPLE");
        if (loadType) Choose(wizard.DestPage, "cbbLoadType", loadType);
        Click(wizard.DestPage, "btnNext");
        // A failed ASSERT leaves only this function; the caller goes on unless it checks for the
        // failure.
        ASSERT_TRUE(wizard.SummaryPage->isVisible());
    }
    std::string Memo() {
        return FromQ(Control<QPlainTextEdit>(wizard_->ConvertPage, "memOutput")->toPlainText());
    }
    std::string Count(const std::string& table) {
        TUniQuery query;
        query.SetConnection(&Target.Object.GetConnection());
        query.SetSQL("select count(*) from " + table);
        query.Open();
        return query.Fields(0).AsString();
    }
    // Csv(4, 10) gives the header and the rows 10 to 13; zero rows give the header alone.
    static std::string Csv(int rows, int from = 1) {
        std::string text = "ID,NAME\r\n";
        for (int i = from; i < from + rows; ++i)
            text += std::to_string(i) + ",name " + std::to_string(i) + "\r\n";
        return text;
    }

    // The application of the wizards; the product's factories over the test's databases.
    virtual std::unique_ptr<TConvertApp> MakeApp() { return TConvertApp::Create<TProductTestApp>(); }

    // Declared first, so it is built before the application and destroyed after the wizard. The
    // columns are those of Csv's header.
    TSqliteTarget Target{"create table PEOPLE (ID integer, NAME varchar(20));"};
    std::unique_ptr<TConvertApp> App;
    std::unique_ptr<TQuillmoorSessionUIFactory> UiFactory;
    std::unique_ptr<TConvertTypeOptions> options_;
    std::unique_ptr<TConvertWizard> wizard_;
};

}  // namespace qm::test
