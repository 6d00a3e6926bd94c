/*
 * Writes two rows through each export format in the ANSI encoding and checks the bytes of the
 * files. The first row holds a character the code page has, the second one it lacks, which must be
 * refused at SetValue with an exact message. The writer is driven in a fixed order: source
 * structure, BeforeWork, the rows, then AfterWork, after which the file is read.
 */
#include <gtest/gtest.h>

#include <functional>

#include "ExportTestUtil.h"
#include "database/UQuillmoorClassInit.h"
#include "formats/UHtmlExportOptions.h"
#include "formats/UJsonExportOptions.h"
#include "formats/USqlExportOptions.h"
#include "formats/UTxtExportOptions.h"
#include "formats/UXmlExportOptions.h"
#include "foundation/Exception.h"

using namespace qm;

namespace {

// Every writer with a code page: a value the page lacks is refused with the
// column and the character named (the record loop sends the row to the bad
// file), one it holds is written in it, and nothing becomes "?".
TEST(EncodingRowError, EveryCodePageWriterRefusesACharacterThePageLacks) {
    RegisterDatabaseClasses();
    TTempDir dir;
    // Holds functions, not finished objects, because a unique_ptr cannot be copied out of a const
    // array.
    const std::pair<const char*, std::function<std::unique_ptr<TFileExportOptions>()>> cases[] = {
        {"txt", [] { return std::make_unique<TTxtExportOptions>(); }},
        {"html", [] { return std::make_unique<THtmlExportOptions>(); }},
        {"xml", [] { return std::make_unique<TXmlExportOptions>(); }},
        {"json", [] { return std::make_unique<TJsonExportOptions>(); }},
        {"sql",
         [] {
             auto sql = std::make_unique<TSqlExportOptions>();
             sql->DBType = "Oracle";
             sql->Table = "T";
             return sql;
         }},
    };
    for (const auto& [kind, make] : cases) {
        SCOPED_TRACE(kind);
        const std::string file = dir.Path(std::string("out.") + kind);
        TFileDestOptions dest("Export", make());
        dest.FileOptions->DestFile = file;
        dest.FileOptions->Encoding = "ANSI";
        auto source = SourceTable("T", {{"ID", ftString}, {"MARK", ftString}});
        for (const std::string& name : source->FieldNames.Items()) dest.AddItem({name, "", "", false});
        dest.PrepareDataWriter();
        TDataWriter& writer = *dest.DataWriter;
        writer.InitBySourceTableStruct(*source);
        writer.BeforeWork();
        writer.BeginRow();
        writer.SetValue(0, "1");
        // The value goes in as UTF-8, where the last letter takes the two bytes C3 A9, and must
        // reach the file as the single byte E9.
        writer.SetValue(1, "caf\xC3\xA9");
        writer.Write();
        writer.BeginRow();
        writer.SetValue(0, "2");
        try {
            writer.SetValue(1, "ok \xE2\x9C\x93");
            ADD_FAILURE() << "written";
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), "Column \"MARK\": the character \"\xE2\x9C\x93\" (U+2713) cannot be written in "
                                   "the encoding WINDOWS-1252");
        }
        // The second row was begun but never passed to Write, so closing the file here must not
        // bring it out.
        writer.AfterWork();
        const std::string bytes = TTempDir::Read(file);
        EXPECT_NE(bytes.find("caf\xE9"), std::string::npos) << bytes;
        // The text "ok" stands before the refused character in the same value, so finding it would
        // mean the value was partly written.
        EXPECT_EQ(bytes.find("ok"), std::string::npos) << bytes;
        // The search begins at the data, since markup ahead of it, such as an XML declaration, can
        // contain question marks of its own.
        EXPECT_EQ(bytes.find('?', bytes.find("caf")), std::string::npos) << bytes;
    }
}

}  // namespace
