#pragma once
#include <string>

#include "database/UTableStruct.h"

namespace qm {

class TDBObjectFactory;

// A table model filled from a live table or query of a DB object.
class TDBTableStruct : public TTableStruct {
public:
    using TTableStruct::TTableStruct;

    // Keeps the object (not owned) and takes its kind.
    void SetDBObject(TDBObjectFactory* object);
    TDBObjectFactory* GetDBObject() const { return dbObject_; }

    // Column database types from the dictionary, then names and field types
    // from the table's result columns. Database errors pass on.
    void FillStruct();
    // Names and field types of the result columns of any select.
    void FillStructFromSql(const std::string& sql);

private:
    TDBObjectFactory& RequireDBObject() const;

    TDBObjectFactory* dbObject_ = nullptr;
};

}  // namespace qm
