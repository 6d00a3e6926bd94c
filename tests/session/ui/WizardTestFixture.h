/*
 * Builds a fresh application and UI factory for each wizard test and takes them down in reverse
 * order, since the factory is constructed over the application's session object factory.
 */
#pragma once
#include <memory>

#include "WizardTestParts.h"
#include "tests/foundation/TempDir.h"
#include "tests/ui/QmUiTest.h"

namespace qm::test {

// An application with the test factories, the window's session classes, and
// a fresh folder for files.
class TWizardTest : public TUiTest {
protected:
    void SetUp() override {
        TUiTest::SetUp();
        // The log and the planted failure texts are function-local statics that outlive a test, so
        // leftovers would leak into the next one.
        Events().clear();
        TTestFieldMapController::FailLoad().clear();
        TTestFieldMapController::FailSave().clear();
        RegisterSessionUIClasses();
        App = TConvertApp::Create<TTestUiApp>();
        UiFactory = std::make_unique<TTestUiFactory>(*App->SessionObjectFactory);
        GlobalSessionUIFactory = UiFactory.get();
    }
    void TearDown() override {
        UiFactory.reset();
        App.reset();
        TUiTest::TearDown();
    }

    TRecordingBatchFileCreator& BatchFiles() {
        return static_cast<TRecordingBatchFileCreator&>(*App->BatchFileCreator);
    }

    TTempDir Dir;
    std::unique_ptr<TTestUiApp> App;
    std::unique_ptr<TTestUiFactory> UiFactory;
};

}  // namespace qm::test
