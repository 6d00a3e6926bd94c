#pragma once
#include <string>

namespace qm {

class TDBObjectFactory;

// Creates a new, empty table of a DB object through the create-table dialog
// (the schema tree's "new table").
class TNewTableCreator {
public:
    // True when the dialog created a table; TableName then holds its name.
    bool Execute();

    TDBObjectFactory* DBObject = nullptr;  // not owned, set by the user
    std::string TableName;
};

}  // namespace qm
