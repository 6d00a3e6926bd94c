/*
 * Checks how a UI factory built on a session object factory chooses wizard pages and mapping parts
 * from type names. The fixture gives each test a new pair of factories; a test registers or
 * requests parts by string and then looks at the object name, the dynamic type or the text of the
 * raised error. RegisterDlg takes the page kind first and the item type second, while NewDlg takes
 * them the other way round.
 */
#include "app/UQuillmoorSessionObjectFactory.h"
#include "app/ui/UQuillmoorSessionUIFactory.h"
#include "session/ui/UFieldMapController.h"
#include "session/ui/USimpleSummaryDlg.h"
#include "tests/ui/QmUiTest.h"

namespace qm::test {
namespace {

// A page that says which pair asked for it.
class TNamedPage : public TWizardDlg {
public:
    explicit TNamedPage(const char* name) : TWizardDlg(name) {}
};

class SessionUIFactoryTest : public TUiTest {
protected:
    // Declared before factory, which is built from *objects: members are created in this order and
    // destroyed in reverse.
    std::unique_ptr<TQuillmoorSessionObjectFactory> objects =
        TConvertSessionObjectFactory::Create<TQuillmoorSessionObjectFactory>();
    TQuillmoorSessionUIFactory factory{*objects};
};

TEST_F(SessionUIFactoryTest, RegisteredPagesGoByPageKindAndItemTypeExactly) {
    factory.RegisterDlg("Source", "Csv", [] { return std::make_unique<TNamedPage>("OpenCsv"); });
    factory.RegisterDlg("DestSet", "HtmlSet", [] { return std::make_unique<TNamedPage>("SaveFileSet"); });
    // The same pair a second time: the later registration wins, so NewDlg gives SaveHtmlSet and
    // not SaveFileSet.
    factory.RegisterDlg("DestSet", "HtmlSet", [] { return std::make_unique<TNamedPage>("SaveHtmlSet"); });
    EXPECT_EQ(factory.NewDlg("Csv", "Source")->objectName(), "OpenCsv");
    EXPECT_EQ(factory.NewDlg("HtmlSet", "DestSet")->objectName(), "SaveHtmlSet");
    // Everything else is the base's: the summary and convert pages, else the error.
    EXPECT_NE(dynamic_cast<TSimpleSummaryDlg*>(factory.NewDlg("Csv", "Summary").get()), nullptr);
    // Only the case differs from the registered "Csv", and that is enough to miss it.
    EXPECT_EQ(RaisedText([&] { factory.NewDlg("csv", "Source"); }), "Error ItemType/DlgType: csv/Source");
    EXPECT_EQ(RaisedText([&] { factory.NewDlg("Csv", "source"); }), "Error ItemType/DlgType: Csv/source");
}

TEST_F(SessionUIFactoryTest, ItemAndFieldMapPartsRefuseTheTypesTheyDoNotServe) {
    const std::pair<std::function<void()>, std::string> cases[] = {
        {[&] { factory.NewItemMapSourceColumnController("TxtSet"); },
         "TQuillmoorSessionObjectFactory.NewItemMapSourceColumnController Error SourceType: TxtSet"},
        {[&] { factory.NewItemMapDestColumnController("TableSet"); },
         "TQuillmoorSessionObjectFactory.NewItemMapDestColumnController Error DestType: TableSet"},
        {[&] { factory.NewItemMapFiledsConfigColumnController("TableSet"); },
         "TQuillmoorSessionObjectFactory.NewItemMapFiledsConfigColumnController Error DestType: TableSet"},
    };
    for (const auto& [call, message] : cases) EXPECT_EQ(RaisedText(call), message);
    // Unlike the calls above, this raises nothing: the conversion gets a null controller.
    const auto tableSet = TConvertTypeOptions::CreateFromConvertType("TableSetToTableSet");
    EXPECT_NE(dynamic_cast<TNullFieldMapController*>(factory.NewFieldMapController(*tableSet).get()), nullptr);
}

}  // namespace
}  // namespace qm::test
