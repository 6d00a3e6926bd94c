/*
 * Enters the Oracle helper, dictionary and table creator in the class registry, each under its
 * unit name together with its class.
 */
#include "database/UOracleDBClassInit.h"

#include "database/UOracleDBDictionary.h"
#include "database/UOracleDBHelper.h"
#include "database/UOracleTableCreator.h"
#include "foundation/URttiUtil.h"

namespace qm {

void RegisterOracleDBClasses() {
    QM_REGISTER_CLASS(UOracleDBHelper, TOracleDBHelper);
    QM_REGISTER_CLASS(UOracleDBDictionary, TOracleDBDictionary);
    QM_REGISTER_CLASS(UOracleTableCreator, TOracleTableCreator);
}

}  // namespace qm
