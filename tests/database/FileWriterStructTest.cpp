/*
 * Checks how a writer takes its table name, field names and field types from a source structure,
 * and which output names win when the writer or the export brings its own.
 */
#include <gtest/gtest.h>

#include "database/UFileWriter.h"
#include "database/UTableStruct.h"

using namespace qm;

TEST(FileWriter, NamesAndTypesFromTheSourceStructure) {
    TTableStruct source;
    source.TableName = "ORDERS";
    source.SetFieldNames(TStringList{"ID", "NAME"});
    source.FieldTypes = {{"ID", ftInteger}, {"NAME", ftString}, {"", ftFloat}};

    TFileWriter writer;
    writer.InitBySourceTableStruct(source);
    EXPECT_EQ(writer.TableName, "ORDERS");
    EXPECT_EQ(writer.GetFieldNames(), (TStringList{"ID", "NAME"}));
    EXPECT_EQ(writer.SourceFieldNames, (TStringList{"ID", "NAME"}));
    EXPECT_EQ(writer.FieldTypes.size(), 2u);  // the nameless entry is left out
    EXPECT_EQ(writer.FieldTypes.at("ID"), ftInteger);

    // Output names set before stay; the export's own structure sets them too.
    TFileWriter named;
    named.SetFieldNames(TStringList{"Id", "Name"});
    // These names differ from the source only in letter case, so both spellings must survive side
    // by side.
    named.InitBySourceTableStruct(source);
    EXPECT_EQ(named.GetFieldNames(), (TStringList{"Id", "Name"}));
    EXPECT_EQ(named.SourceFieldNames, (TStringList{"ID", "NAME"}));
    TTableStruct output;
    output.SetFieldNames(TStringList{"order_id"});
    named.SetExportOptions(&output);
    // The writer keeps the caller's pointer, so output has to outlive that use.
    EXPECT_EQ(named.ExportStruct, &output);
    EXPECT_EQ(named.GetFieldCount(), 1);
}
