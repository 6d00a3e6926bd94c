/*
 * Maps database kinds to date-format parsers through the class registry: RegisterDateFormatParsers
 * fills it, and CreateDateFormatParser turns a kind into a class name and has the registry create
 * the object, so registration has to run first.
 */
#include "database/UDateFormatParserFactory.h"

#include "database/UAccessDateFormatParser.h"
#include "database/UDB2DateFormatParser.h"
#include "database/UMsSqlDateFormatParser.h"
#include "database/UMysqlDateFormatParser.h"
#include "database/UOracleDateFormatParser.h"
#include "database/UPostgresDateFormatParser.h"
#include "database/USqliteDateFormatParser.h"
#include "foundation/UDBUtil.h"
#include "foundation/URttiUtil.h"

namespace qm {

void RegisterDateFormatParsers() {
    QM_REGISTER_CLASS(UAccessDateFormatParser, TAccessDateFormatParser);
    QM_REGISTER_CLASS(UDB2DateFormatParser, TDB2DateFormatParser);
    QM_REGISTER_CLASS(UMsSqlDateFormatParser, TMsSqlDateFormatParser);
    QM_REGISTER_CLASS(UMysqlDateFormatParser, TMysqlDateFormatParser);
    QM_REGISTER_CLASS(UOracleDateFormatParser, TOracleDateFormatParser);
    QM_REGISTER_CLASS(UPostgresDateFormatParser, TPostgresDateFormatParser);
    QM_REGISTER_CLASS(USqliteDateFormatParser, TSqliteDateFormatParser);
}

std::unique_ptr<TDateFormatParser> CreateDateFormatParser(const std::string& kind) {
    // The base parser is made directly, so an empty kind needs no registration.
    if (kind.empty()) return std::make_unique<TDateFormatParser>();
    // For "Oracle" the name is "UOracleDateFormatParser.TOracleDateFormatParser", which has to
    // match a pair registered above.
    return TRttiUtil::CreateAs<TDateFormatParser>(UDBUtil::BuildDBClassName(kind, "DateFormatParser"));
}

}  // namespace qm
