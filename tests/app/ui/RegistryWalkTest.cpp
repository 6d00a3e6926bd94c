// Every class a registry names is made, and every wizard a user can start is built, so that a
// misspelt class, control or event name fails here and not in a user's wizard.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/UQuillmoorSessionObjectFactory.h"
#include "app/ui/UQuillmoorSessionUIFactory.h"
#include "app/ui/USelectFileTypeDlg.h"
#include "platform/ui/URadioGroup.h"
#include "session/UConvertSession.h"
#include "session/UConvertSessionExecutor.h"
#include "session/UDestOptions.h"
#include "session/UDestSetContainOptions.h"
#include "session/UFileExportOptions.h"
#include "session/USourceOptions.h"
#include "session/USourceSetChoiceOptions.h"
#include "session/ui/UConvertSessionViewConfiguration.h"
#include "session/ui/UConvertWizard.h"
#include "session/ui/UDestController.h"
#include "session/ui/UDestSetContainController.h"
#include "session/ui/USessionUIClassInit.h"
#include "session/ui/USourceController.h"
#include "session/ui/USourceUIPackage.h"
#include "tests/formats/ui/LoadPageKit.h"
#include "tests/ui/QmUiTest.h"
#include "ui_USelectDestFileTypeDlg.h"
#include "ui_USelectSourceFileTypeDlg.h"

namespace qm::test {
namespace {

// Fixture that builds a product test app, takes the app's session object factory by its concrete
// type and sets a UI factory on top of it. The UI factory is also installed as the global one,
// because the tests call NewWizard as a static, with no factory object in hand.
class RegistryWalkTest : public TUiTest {
protected:
    void SetUp() override {
        TUiTest::SetUp();
        // Classes are registered before any factory is asked to make one by name.
        RegisterSessionUIClasses();
        App = TConvertApp::Create<TProductTestApp>();
        Objects = dynamic_cast<TQuillmoorSessionObjectFactory*>(App->SessionObjectFactory.get());
        // The cast gives null when the app carries another kind of factory. The assert then leaves
        // SetUp before Objects is dereferenced, and TearDown copes with a UiFactory that was never
        // made.
        ASSERT_NE(Objects, nullptr);
        UiFactory = std::make_unique<TQuillmoorSessionUIFactory>(*Objects);
        // The global only borrows the pointer; UiFactory stays the owner.
        GlobalSessionUIFactory = UiFactory.get();
    }
    // Takes things down in the reverse order of SetUp: the global is cleared while its factory
    // still exists, and the factory goes before the app that owns the object factory it was built
    // on.
    void TearDown() override {
        GlobalSessionUIFactory = nullptr;
        UiFactory.reset();
        App.reset();
        TUiTest::TearDown();
    }

    // The item of every position of a radio group, as the dialog gives it.
    template <class F>
    static std::vector<std::string> Choices(TRadioGroup* group, F word) {
        std::vector<std::string> words;
        for (int i = 0; i < group->items().size(); ++i) {
            // Moving the group to a position makes the dialog answer for it, so word() must be
            // called after this line. The group is left on its last position, and an empty group
            // gives an empty list.
            group->setItemIndex(i);
            words.push_back(word());
        }
        return words;
    }

    // The database the session files point to. Its directory also receives those files, and PEOPLE
    // is the table that a set of tables selects.
    TSqliteTarget Target{"create table PEOPLE (ID integer, NAME varchar(20));"};
    std::unique_ptr<TProductTestApp> App;
    // Borrowed from App, so it must not be used once App is reset.
    TQuillmoorSessionObjectFactory* Objects = nullptr;
    std::unique_ptr<TQuillmoorSessionUIFactory> UiFactory;
};

TEST_F(RegistryWalkTest, EveryRegisteredPartClassIsMadeAsItsKindsBase) {
    // Each part kind is made through the factory's own operation for it, which checks the class
    // it makes against the kind's base; a kind without an entry here fails the test.
    using TMake = std::function<bool(const std::string& type)>;
    TConvertSessionUIFactory& ui = *UiFactory;
    TConvertSessionObjectFactory& objects = *Objects;
    // The keys must match the part kinds of SourceClasses exactly, since walk looks each of them
    // up by name. Every entry answers whether an object came back.
    const std::map<std::string, TMake> source = {
        {"SourceUIPackage", [&](auto& t) { return ui.NewSourceUIPackage(t) != nullptr; }},
        {"SourceOptions", [&](auto& t) { return objects.NewSourceOptions(t) != nullptr; }},
        {"SourceController", [&](auto& t) { return ui.NewSourceController(t) != nullptr; }},
        {"SourceSetChoiceUIPackage", [&](auto& t) { return ui.NewSourceSetChoiceUIPackage(t) != nullptr; }},
        {"SourceSetChoiceOptions", [&](auto& t) { return objects.NewSourceSetChoiceOptions(t) != nullptr; }},
        {"SourceSetChoiceController", [&](auto& t) { return ui.NewSourceSetChoiceController(t) != nullptr; }},
    };
    // The file export parts belong here too, because they are registered among the destination
    // classes.
    const std::map<std::string, TMake> dest = {
        {"DestUIPackage", [&](auto& t) { return ui.NewDestUIPackage(t) != nullptr; }},
        {"DestOptions", [&](auto& t) { return objects.NewDestOptions(t) != nullptr; }},
        {"DestController", [&](auto& t) { return ui.NewDestController(t) != nullptr; }},
        {"FileExportUIPackage", [&](auto& t) { return ui.NewFileExportUIPackage(t) != nullptr; }},
        {"FileExportOptions", [&](auto& t) { return objects.NewFileExportOptions(t) != nullptr; }},
        {"FileExportController", [&](auto& t) { return ui.NewFileExportController(t) != nullptr; }},
        {"DestSetContainUIPackage", [&](auto& t) { return ui.NewDestSetContainUIPackage(t) != nullptr; }},
        {"DestSetContainOptions", [&](auto& t) { return objects.NewDestSetContainOptions(t) != nullptr; }},
        {"DestSetContainController", [&](auto& t) { return ui.NewDestSetContainController(t) != nullptr; }},
    };
    int made = 0;
    // A registry maps a part kind to a list whose names are item types and whose values are class
    // names. The maker found for the kind is called with the type, and the class name goes into
    // the trace for the failure text.
    const auto walk = [&](const std::map<std::string, TStringList>& registry, const std::map<std::string, TMake>& make) {
        for (const auto& [kind, classes] : registry) {
            const auto found = make.find(kind);
            if (found == make.end()) {
                ADD_FAILURE() << "no way to make the part kind " << kind;
                // The other kinds are still walked, so one run reports every kind without a maker.
                continue;
            }
            for (std::size_t i = 0; i < classes.Count(); ++i) {
                const std::string type = classes.Names(i);
                SCOPED_TRACE(kind + " of " + type + ": " + classes.ValueFromIndex(i));
                // Starts false so that a maker that throws fails both checks below, while one that
                // returns null fails only the second.
                bool ok = false;
                EXPECT_EQ(RaisedText([&] { ok = found->second(type); }), "(no exception)");
                EXPECT_TRUE(ok);
                // Counts the entries tried, also those that failed, since EXPECT does not leave
                // the loop.
                ++made;
            }
        }
    };
    walk(Objects->SourceClasses, source);
    walk(Objects->DestClasses, dest);
    // Without a lower bound, empty registries would pass with nothing checked.
    EXPECT_GT(made, 50);

    // Every registered page, and the framework's own for each item type.
    const auto pages = UiFactory->RegisteredPages();
    EXPECT_GT(pages.size(), 20u);
    for (const auto& [kind, itemType] : pages) {
        SCOPED_TRACE(kind + " " + itemType);
        std::unique_ptr<TWizardDlg> page;
        // NewDlg takes the item type first, the reverse of the order in the registered pair.
        EXPECT_EQ(RaisedText([&] { page = UiFactory->NewDlg(itemType, kind); }), "(no exception)");
        EXPECT_NE(page, nullptr);
    }
}

TEST_F(RegistryWalkTest, EverySessionFileKindOpensAsASessionOfItsConvertType) {
    // A file of each registered kind, with no convert type of its own, opens as its kind's
    // session, runs on a convert executor and builds its wizard.
    ASSERT_GE(Objects->Extensions.Count(), 7u);
    for (std::size_t i = 0; i < Objects->Extensions.Count(); ++i) {
        const std::string extension = Objects->Extensions.Names(i);
        const std::string convertType = Objects->Extensions.ValueFromIndex(i);
        SCOPED_TRACE(extension + " = " + convertType);
        const TSessionFileSetting setting = Objects->GetSessionFileSetting(convertType);
        EXPECT_FALSE(setting.Section.empty());
        // An unload names its destination's type, a set of tables its tables; nothing else is needed.
        std::string keys;
        // For example TableSetToSelectFileSet ends with "Set" and gets DestType=TxtSet, while
        // TableSetToSelectFile gets Txt. Both start with "TableSet", so both also select PEOPLE
        // below.
        if (setting.Section == "Unload")
            keys += std::string("DestType=") + (convertType.ends_with("Set") ? "TxtSet" : "Txt") + "\r\n";
        if (convertType.starts_with("TableSet")) keys += "SelectedItems=PEOPLE\r\n";
        // The file holds no convert type, so the extension alone has to tell the session's kind.
        const std::string file = Target.Dir.Write("kind" + extension, "[" + setting.Section + "]\r\n" + keys);
        std::unique_ptr<TTaskSession> session;
        EXPECT_EQ(RaisedText([&] { session = Objects->LoadSession(file); }), "(no exception)");
        const auto* convert = dynamic_cast<const TConvertSession*>(session.get());
        // A load that threw leaves session null, the cast keeps it null, and the test ends here
        // before convert is used.
        ASSERT_NE(convert, nullptr);
        EXPECT_EQ(convert->ConvertTypeOptions->ConvertType, convertType);
        EXPECT_NE(dynamic_cast<TConvertSessionExecutor*>(Objects->NewExecutor(file).get()), nullptr);
        std::unique_ptr<TConvertWizard> wizard;
        EXPECT_EQ(RaisedText([&] {
                      wizard = TConvertSessionUIFactory::NewWizard(*convert->ConvertTypeOptions);
                  }),
                  "(no exception)");
    }
    // Every kind a session is saved as opens again.
    for (const auto& [convertType, setting] : Objects->FileSettings)
        EXPECT_FALSE(Objects->GetConvertTypeByExt("." + setting.DefaultExt).empty()) << convertType;
}

TEST_F(RegistryWalkTest, EveryWizardAUserCanStartBindsItsControlsAndEvents) {
    // Building a wizard binds every part's package to its page (each required control found by
    // name and class) and builds every view (each event name known to its control).
    TSelectSourceFileTypeDlg sources;
    TSelectDestFileTypeDlg dests;
    const std::vector<std::string> sourceTypes =
        Choices(sources.ui->rgSourceFormat, [&] { return sources.GetSourceType(); });
    const std::vector<std::string> stores =
        Choices(sources.ui->rgSourceFrom, [&] { return sources.GetSourceStoreType(); });
    const std::vector<std::string> destTypes = Choices(dests.ui->rgTargetFormat, [&] { return dests.GetDestType(); });
    ASSERT_GE(sourceTypes.size(), 6u);
    ASSERT_EQ(stores, (std::vector<std::string>{"File", "Url"}));
    ASSERT_GE(destTypes.size(), 6u);

    // Each source type gives three wizards, one per store and one for its set, and each
    // destination type gives four. With the minimum of six types on both sides that is 18 + 24 =
    // 42 wizards.
    std::vector<TConvertTypeOptions> wizards;
    for (const std::string& type : sourceTypes) {
        for (const std::string& store : stores) {
            TConvertTypeOptions one;
            one.ConvertType = type + "ToTable";
            one.SourceType = type;
            one.DestType = "Table";
            one.SourceStoreType = store;
            wizards.push_back(one);
        }
        // A set has no store choice here, so SourceStoreType keeps its default.
        TConvertTypeOptions set;
        set.ConvertType = type + "SetToTable";
        set.SourceType = type + "Set";
        set.DestType = "Table";
        wizards.push_back(set);
    }
    for (const char* convertType :
         {"TableToSelectFile", "QueryToSelectFile", "TableSetToSelectFile", "TableSetToSelectFileSet"}) {
        for (const std::string& type : destTypes) {
            TConvertTypeOptions unload;
            unload.ConvertType = convertType;
            // The source type is the text before the first "To": TableSetToSelectFile gives
            // TableSet, and QueryToSelectFile gives Query.
            unload.SourceType = std::string(convertType).substr(0, std::string(convertType).find("To"));
            // Only TableSetToSelectFileSet ends with "Set", so only there does a destination type
            // X become XSet.
            unload.DestType = type + (std::string(convertType).ends_with("Set") ? "Set" : "");
            wizards.push_back(unload);
        }
    }
    for (TConvertTypeOptions& options : wizards) {
        SCOPED_TRACE(options.GetText());
        std::unique_ptr<TConvertWizard> wizard;
        EXPECT_EQ(RaisedText([&] { wizard = TConvertSessionUIFactory::NewWizard(options); }), "(no exception)");
        // The failure is already reported above; the remaining combinations still get their turn.
        if (!wizard) continue;
        // The same number of controllers is expected whether the wizard loads or unloads.
        EXPECT_EQ(wizard->ViewConfiguration->Controllers.size(), 8u);
        EXPECT_NE(wizard->ConvertPage, nullptr);
    }
}

}  // namespace
}  // namespace qm::test
