/*
 * Fills the class registry with the dialect helpers and runs the other database registrations from
 * one start-up entry point. RegisterDatabaseClasses ends by calling RegisterQuillmoorClasses, so a
 * caller of the former does not need the latter.
 */
#include "database/UQuillmoorClassInit.h"

#include "database/UAccessDBHelper.h"
#include "database/UDB2DBHelper.h"
#include "database/UDBLogon.h"
#include "database/UDateFormatParserFactory.h"
#include "database/UMsSqlDBHelper.h"
#include "database/UMysqlDBHelper.h"
#include "database/UOracleConvertClassInit.h"
#include "database/UOracleDBClassInit.h"
#include "database/UOracleDBHelper.h"
#include "database/UPostgresDBHelper.h"
#include "database/USqliteDBClassInit.h"
#include "database/USqliteDBHelper.h"
#include "foundation/URttiUtil.h"

namespace qm {

void RegisterQuillmoorClasses() {
    QM_REGISTER_CLASS(UAccessDBHelper, TAccessDBHelper);
    QM_REGISTER_CLASS(UDB2DBHelper, TDB2DBHelper);
    QM_REGISTER_CLASS(UMsSqlDBHelper, TMsSqlDBHelper);
    QM_REGISTER_CLASS(UMysqlDBHelper, TMysqlDBHelper);
    QM_REGISTER_CLASS(UOracleDBHelper, TOracleDBHelper);
    QM_REGISTER_CLASS(UPostgresDBHelper, TPostgresDBHelper);
    QM_REGISTER_CLASS(USqliteDBHelper, TSqliteDBHelper);
    // The parsers belong to this group, so a caller that needs only dialects and date formats can
    // skip the logon, Oracle and SQLite registrations.
    RegisterDateFormatParsers();
}

void RegisterDatabaseClasses() {
    RegisterDBLogonClasses();
    RegisterOracleDBClasses();
    RegisterSqliteDBClasses();
    RegisterOracleConvertClasses();
    RegisterQuillmoorClasses();
}

}  // namespace qm
