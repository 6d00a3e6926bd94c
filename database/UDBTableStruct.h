#pragma once
#include <string>

#include "database/UTableStruct.h"
#include "foundation/Exception.h"

namespace qm {

class TDBObjectFactory;

// The table a structure is filled from is not there (or not visible to the
// logon): the item that writes into it cannot start.
class ETableNotFound : public Exception {
public:
    using Exception::Exception;
};

// A table model filled from a live table or query of a DB object.
class TDBTableStruct : public TTableStruct {
public:
    using TTableStruct::TTableStruct;

    // Keeps the object (not owned) and takes its kind.
    void SetDBObject(TDBObjectFactory* object);
    TDBObjectFactory* GetDBObject() const { return dbObject_; }

    // Column database types from the dictionary, then names and field types
    // from the table's result columns. A table the dictionary does not know
    // and the database cannot read raises ETableNotFound; other database
    // errors pass on.
    void FillStruct();
    // Names and field types of the result columns of any select.
    void FillStructFromSql(const std::string& sql);

private:
    TDBObjectFactory& RequireDBObject() const;

    TDBObjectFactory* dbObject_ = nullptr;
};

}  // namespace qm
