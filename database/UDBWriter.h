#pragma once
#include <memory>
#include <string>

#include "database/USqlCreator.h"
#include "database/UTableStruct.h"
#include "foundation/UDataWriter.h"

namespace qm {

// A writer bound to a destination table model; it owns the SQL creator that
// turns the model into statements.
class TDBWriter : public TDataWriter {
    QM_CLASS(TDBWriter)
public:
    TDBWriter();
    ~TDBWriter() override;

    // Keeps the model (not owned) and hands it to the SQL creator, which makes
    // the dialect of the model's kind. The table destination calls it with
    // its filled TDBTableStruct before the run.
    void SetTableStruct(TTableStruct* tableStruct);
    TTableStruct* GetTableStruct() const { return tableStruct_; }
    // "Append", "Replace", "Update" or "Upsert".
    const std::string& GetWriteMode() const;
    TSqlCreator& GetSqlCreator() const { return *SqlCreator; }

    // The model's written field names (empty without a model).
    const TStringList& GetFieldNames() override;
    bool NeedInitBySourceTableStruct() override { return false; }
    // True when some field's date format is "auto detect".
    bool NeedReadSourceSample() override;
    // The model detects its date formats from the rows.
    void ReadSourceSample(const std::vector<std::vector<std::string>>& rows) override;

protected:
    TTableStruct& TableStruct() const;

    std::unique_ptr<TSqlCreator> SqlCreator;

private:
    TTableStruct* tableStruct_ = nullptr;
};

}  // namespace qm
