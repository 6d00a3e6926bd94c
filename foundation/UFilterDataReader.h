#pragma once
#include "foundation/UDataReader.h"

namespace qm {

// Forwards every operation to an inner reader; the base of the decorators
// that show part of a source without copying it.
class TFilterDataReader : public TDataReader {
    QM_CLASS(TFilterDataReader)
public:
    explicit TFilterDataReader(TDataReader* inner) : Inner(inner) {}

    std::int64_t GetRowIndex() override { return Inner->GetRowIndex(); }
    std::string GetPositionText() override { return Inner->GetPositionText(); }
    bool HasHeader() override { return Inner->HasHeader(); }
    // "FilterDataReader class ", the class name, CR LF, a blank, the inner Describe.
    std::string Describe() override;
    void Open() override { Inner->Open(); }
    void Close() override { Inner->Close(); }
    void GotoIndex(std::int64_t rowIndex) override { Inner->GotoIndex(rowIndex); }
    bool HasNext() override { return Inner->HasNext(); }
    void Next() override { Inner->Next(); }
    std::string GetFieldName(int column) override { return Inner->GetFieldName(column); }
    std::string GetFieldText(int column) override { return Inner->GetFieldText(column); }
    std::string FilteredValue(int column) override { return Inner->FilteredValue(column); }
    bool IsNullValue(int column) override { return Inner->IsNullValue(column); }
    std::int64_t GetRowCount() override { return Inner->GetRowCount(); }
    int GetFieldCount() override { return Inner->GetFieldCount(); }
    std::string GetSourceDescription() override { return Inner->GetSourceDescription(); }
    std::string GetBadFileName() override { return Inner->GetBadFileName(); }
    bool CanReadAhead() override { return Inner->CanReadAhead(); }

    TDataReader* Inner;  // not owned
};

}  // namespace qm
