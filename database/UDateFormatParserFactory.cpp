#include "database/UDateFormatParserFactory.h"

#include "database/UAccessDateFormatParser.h"
#include "database/UDB2DateFormatParser.h"
#include "database/UMsSqlDateFormatParser.h"
#include "database/UMysqlDateFormatParser.h"
#include "database/UOracleDateFormatParser.h"
#include "database/UPostgresDateFormatParser.h"
#include "database/USqliteDateFormatParser.h"
#include "foundation/URttiUtil.h"
#include "foundation/UUtf8.h"

namespace qm {

namespace {

std::string ProviderToDBKind(const std::string& provider) {
    const std::string p = UUtf8::AsciiLower(provider);
    if (p.find("postgres") != std::string::npos) return "Postgres";
    if (p.find("sql server") != std::string::npos) return "MsSql";
    if (p.find("mysql") != std::string::npos) return "Mysql";
    if (p.find("sqlite") != std::string::npos) return "Sqlite";
    if (p.find("dbf") != std::string::npos) return "DBF";
    return provider;
}

}  // namespace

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
    if (kind.empty()) return std::make_unique<TDateFormatParser>();
    const std::string k = ProviderToDBKind(kind);
    return TRttiUtil::CreateAs<TDateFormatParser>("U" + k + "DateFormatParser.T" + k + "DateFormatParser");
}

}  // namespace qm
