#pragma once
#include <string>

#include "app/ui/UConvertFormManager.h"

namespace qm {

class TDBObjectFactory;
class TSqlForm;

// Adds the SQL windows, each on the process-wide source DB object (else the
// target one). Each operation gives the new window, or null when it could
// not be opened.
class TDBTransferFormManager : public TConvertFormManager {
public:
    using TConvertFormManager::TConvertFormManager;

    // An empty window, " Query".
    TSqlForm* OpenQuery();
    // " " + the file's name, with the file in the editor.
    TSqlForm* OpenSqlFile(const std::string& fileName);
    // " " + the SQL, which runs at once.
    TSqlForm* OpenQueryAndRun(const std::string& sql);

private:
    TSqlForm* OpenSqlForm(const std::string& caption);
};

}  // namespace qm
