/*
 * Ties a writer to a table model it does not own: until SetTableStruct supplies one, the write
 * mode and the sample methods throw, while the field names are just empty.
 */
#include "database/UDBWriter.h"

#include "foundation/Exception.h"

namespace qm {

TDBWriter::TDBWriter() : SqlCreator(std::make_unique<TSqlCreator>()) {}

TDBWriter::~TDBWriter() = default;

void TDBWriter::SetTableStruct(TTableStruct* tableStruct) {
    tableStruct_ = tableStruct;
    SqlCreator->SetTableStruct(tableStruct);
}

TTableStruct& TDBWriter::TableStruct() const {
    if (!tableStruct_) throw Exception("TDBWriter: no table structure is set");
    return *tableStruct_;
}

const std::string& TDBWriter::GetWriteMode() const {
    return TableStruct().WriteMode;
}

const TStringList& TDBWriter::GetFieldNames() {
    // Static because the caller gets a reference, which has to stay valid after the call.
    static const TStringList none;
    return tableStruct_ ? tableStruct_->FieldNames : none;
}

bool TDBWriter::NeedReadSourceSample() {
    return TableStruct().HasAutoDetectDateFormat();
}

void TDBWriter::ReadSourceSample(const std::vector<std::vector<std::string>>& rows) {
    TableStruct().ReadSourceSample(rows);
}

}  // namespace qm
