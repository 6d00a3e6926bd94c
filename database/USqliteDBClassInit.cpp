/*
 * Puts the four SQLite classes into the class registry, each under the name of its unit, so that
 * code knowing just the name can create them.
 */
#include "database/USqliteDBClassInit.h"

#include "database/USqliteDBDictionary.h"
#include "database/USqliteDBHelper.h"
#include "database/USqliteTableCreator.h"
#include "database/USqliteWriter.h"
#include "foundation/URttiUtil.h"

namespace qm {

void RegisterSqliteDBClasses() {
    QM_REGISTER_CLASS(USqliteDBHelper, TSqliteDBHelper);
    QM_REGISTER_CLASS(USqliteDBDictionary, TSqliteDBDictionary);
    QM_REGISTER_CLASS(USqliteWriter, TSqliteWriter);
    QM_REGISTER_CLASS(USqliteTableCreator, TSqliteTableCreator);
}

}  // namespace qm
