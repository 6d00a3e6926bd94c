/*
 * Checks how the session factory turns a convert type into the parts of a session. The type and
 * its shape (one to one, N to one, N to N) decide which source, destination and map options are
 * made, and class names registered per type and part decide the concrete source and destination
 * classes. The tests compare exact error texts for failed look-ups, then the parts of built
 * sessions and the links between them, then the small look-ups by extension and type.
 */
#include <gtest/gtest.h>

#include "SessionTestFactory.h"
#include "session/U1ItemDestSetOptions.h"
#include "session/U1ItemSourceSetOptions.h"
#include "session/U1To1ItemMapOptions.h"
#include "session/UConvertSessionExecutor.h"
#include "session/UFileDestOptions.h"
#include "session/UFolderContainOptions.h"
#include "session/ULogConvertOutputer.h"
#include "session/UNItemDestSetOptions.h"
#include "session/UNTo1ItemMapOptions.h"
#include "session/UNToNItemMapOptions.h"
#include "tests/database/TestUtil.h"

using namespace qm;
using namespace qm::test;

namespace {

// Each test takes a factory of its own, because some of them register classes and would otherwise
// change the look-ups of the others.
std::unique_ptr<TTestSessionFactory> NewFactory() {
    return TConvertSessionObjectFactory::Create<TTestSessionFactory>();
}

}  // namespace

TEST(SessionObjectFactory, Errors) {
    auto f = NewFactory();
    // The tail shared by three messages. It ends right after "SourceStoreType: " because that
    // value is empty for this type. One source into a set of destinations has none of the
    // supported shapes, so each of the three builders refuses it.
    const std::string oneToSet =
        "ConvertType: TxtToSelectFileSet, SourceType: Txt, DestType: SelectFileSet, "
        "SourceStoreType: ";
    // Two registrations that are accepted here and fail only on use: the first names a class that
    // cannot be found, the second a class that exists but is no source options class.
    f->RegisterSourceClass("Json", "SourceOptions", "JsonSourceOptions");
    f->RegisterSourceClass("Bad", "SourceOptions", "TestTableDestOptions");
    struct TCase {
        const char* name;
        std::function<void()> call;
        std::string error;
    };
    // Two look-up failures are told apart. "TryGetValue False" means that the kind of part is
    // unknown, as with SourceUIPackage; "Result Empty" means that the kind is known but has no
    // class for this type. "csv" falls under the second, since types are matched with letter case.
    const std::vector<TCase> cases = {
        {"no shape", [&] { f->NewSession(Types("TxtToSelectFileSet")); },
         "TConvertSessionObjectFactory.NewSourceSetOptions Error ConvertTypeOptions: " + oneToSet},
        {"no shape, destination", [&] { f->NewDestSetOptions(*Types("TxtToSelectFileSet")); },
         "TConvertSessionObjectFactory.NewDestSetOptions Error ConvertTypeOptions: " + oneToSet},
        {"no shape, item map", [&] { f->NewItemMapOptions(*Types("TxtToSelectFileSet")); },
         "TConvertSessionObjectFactory.NewItemMapOptions Error ConvertTypeOptions: " + oneToSet},
        {"type in other letter case", [&] { f->NewSourceOptions("csv"); },
         "TConvertSessionObjectFactory.GetSourceTypeClass Result Empty Error SourceType/ClassType: "
         "csv/SourceOptions"},
        {"part kind never registered", [&] { f->GetSourceTypeClass("Txt", "SourceUIPackage"); },
         "TConvertSessionObjectFactory.GetSourceTypeClass TryGetValue False Error SourceType/ClassType: "
         "Txt/SourceUIPackage"},
        {"destination type not registered", [&] { f->NewDestOptions("Xml"); },
         "TConvertSessionObjectFactory.GetDestTypeClass Result Empty Error DestType/ClassType: "
         "Xml/DestOptions"},
        {"class not known by name", [&] { f->NewSourceOptions("Json"); },
         "Can not find class type: UJsonSourceOptions.TJsonSourceOptions"},
        {"class of another kind", [&] { f->NewSourceOptions("Bad"); },
         "Cast Error: TObject to TSourceOptions, Real type: TTestTableDestOptions"},
    };
    for (const TCase& c : cases) EXPECT_EQ(MessageOf(c.call), c.error) << c.name;
}

TEST(SessionObjectFactory, PartsByTypeAndShape) {
    auto f = NewFactory();
    // Delimited-text variants share the parts of "Txt", and keep their own type.
    for (const char* type : {"Txt", "Csv", "Tsv"}) {
        EXPECT_EQ(f->NewSourceOptions(type)->ClassName(), std::string("TTestTxtSourceOptions")) << type;
        auto dest = f->NewDestOptions(type);
        // The shared class must still remember which variant it was made for, so "Csv" may not
        // come back as "Txt".
        EXPECT_EQ(dynamic_cast<TFileDestOptions&>(*dest).DestType, type);
    }

    auto oneToOne = f->NewSession(Types("CsvToTable"));
    EXPECT_NE(dynamic_cast<T1ItemSourceSetOptions*>(oneToOne->SourceSetOptions), nullptr);
    EXPECT_NE(dynamic_cast<T1ItemDestSetOptions*>(oneToOne->DestSetOptions), nullptr);
    EXPECT_NE(dynamic_cast<T1To1ItemMapOptions*>(oneToOne->ItemMapOptions), nullptr);
    // The shape is handed down to the item options too, and so it is checked on them as well as on
    // the set in the cases below.
    EXPECT_EQ(oneToOne->SourceSetOptions->ItemSourceOptions->SetType, "SetType1To1");
    EXPECT_EQ(oneToOne->Section, "Load");
    EXPECT_EQ(oneToOne->DefaultExt, "ldr");
    EXPECT_EQ(oneToOne->Filter, "Load File(*.ldr)|*.ldr");
    EXPECT_EQ(oneToOne->MruList->SubKey, "Software\\Brennick\\Quillmoor\\FileSessionList");

    auto nTo1 = f->NewSession(Types("TxtSetToTable"));
    auto& sources = dynamic_cast<TNItemSourceSetOptions&>(*nTo1->SourceSetOptions);
    // The set type "TxtSet" is made of items of type "Txt", and the item options are built for
    // that type.
    EXPECT_EQ(sources.ItemType, "Txt");
    EXPECT_EQ(sources.SetType, "SetTypeNTo1");
    EXPECT_EQ(sources.ItemSourceOptions->SetType, "SetTypeNTo1");
    EXPECT_EQ(sources.SetChoice->ClassName(), std::string("TTestFolderChoiceOptions"));
    EXPECT_NE(dynamic_cast<T1ItemDestSetOptions*>(nTo1->DestSetOptions), nullptr);
    EXPECT_NE(dynamic_cast<TNTo1ItemMapOptions*>(nTo1->ItemMapOptions), nullptr);

    // "SelectFileSet" leaves the kind of file open, so the second argument names it. The
    // destination set and the folder inside it both have to arrive at the item type "Txt".
    auto nToN = f->NewSession(Types("TableSetToSelectFileSet", "TxtSet"));
    EXPECT_EQ(dynamic_cast<TNItemSourceSetOptions&>(*nToN->SourceSetOptions).SetType, "SetTypeNToN");
    auto& dests = dynamic_cast<TNItemDestSetOptions&>(*nToN->DestSetOptions);
    EXPECT_EQ(dests.ItemType, "Txt");
    EXPECT_EQ(dynamic_cast<TFolderContainOptions&>(*dests.Container).ItemType, "Txt");
    auto& map = dynamic_cast<TNToNItemMapOptions&>(*nToN->ItemMapOptions);
    // These compare addresses, not contents: both columns must point at the options of this very
    // session, and the source column must work on the map's own list of items. Copies would miss
    // later changes.
    EXPECT_EQ(map.SourceColumn->SourceSetOptions, nToN->SourceSetOptions);
    EXPECT_EQ(map.DestColumn->DestSetOptions, nToN->DestSetOptions);
    EXPECT_EQ(map.SourceColumn->Items, &map.Items);

    // Without a registered setting the session keeps no section until it is saved.
    EXPECT_EQ(f->NewSession(Types("QueryToTable"))->Section, "");
}

TEST(SessionObjectFactory, RegistriesAndSmallAnswers) {
    auto f = NewFactory();
    // The extension must match in letter case, and only a dot in the last part of the path counts:
    // "/s.ldr/a" is a file without extension in a folder named "s.ldr".
    for (const auto& [file, isSession] : std::vector<std::pair<std::string, bool>>{{"/s/a.ldr", true},
                                                                                   {"/s/a.ula", true},
                                                                                   {"/s/a.LDR", false},
                                                                                   {"/s/a", false},
                                                                                   {"/s.ldr/a", false},
                                                                                   {"/s/a.txt", false}})
        EXPECT_EQ(f->IsSessionFile(file), isSession) << file;
    // Found although the extension is in capitals, whereas IsSessionFile above refuses "/s/a.LDR".
    EXPECT_EQ(f->GetConvertTypeByExt(".LDM"), "TxtSetToTable");
    EXPECT_EQ(f->GetConvertTypeByExt(".xyz"), "");
    EXPECT_EQ(f->GetSessionFileSetting("TableSetToSelectFileSet").ListName, "AllSessions");
    // An unknown type gives an empty setting and raises nothing.
    EXPECT_EQ(f->GetSessionFileSetting("NoSuchType").Section, "");

    // A later registration of a type replaces the earlier one.
    f->RegisterSourceClass("Txt", "SourceOptions", "Other");
    // Asked for "Csv" although only "Txt" was registered anew, so this also shows that the
    // variants look up the parts of "Txt" at the time of the call.
    EXPECT_EQ(f->GetSourceTypeClass("Csv", "SourceOptions"), "Other");

    EXPECT_TRUE(TConvertSessionObjectFactory::IsFileSourceType("Rdf"));
    EXPECT_FALSE(TConvertSessionObjectFactory::IsFileSourceType("Table"));
    EXPECT_FALSE(TConvertSessionObjectFactory::IsFileSourceType("txt"));
    EXPECT_EQ(TConvertSessionObjectFactory::GetItemUnit("TableSet"), "tables");
    EXPECT_EQ(TConvertSessionObjectFactory::GetItemUnit("TxtSet"), "files");
    // The name without prefix is used twice, with U for the unit and T for the class. The "Can not
    // find class type" message above shows the same form.
    EXPECT_EQ(TConvertSessionObjectFactory::GetQualifiedClassName("TxtSourceOptions"),
              "UTxtSourceOptions.TTxtSourceOptions");
    EXPECT_EQ(TConvertSessionObjectFactory::GetOriginName("Table"), "Table_Origin");

    EXPECT_NE(dynamic_cast<TConvertSessionExecutor*>(f->NewExecutor("x.ldr").get()), nullptr);
    auto outputer = f->NewOutputer("x.ldr", "/tmp/run.log");
    EXPECT_NE(dynamic_cast<TLogConvertOutputer*>(outputer.get()), nullptr);
    // The factory has to pass the log file on to the outputer, not just pick the class.
    EXPECT_EQ(outputer->LogFile, "/tmp/run.log");
}
