#include "database/UOracleConvertClassInit.h"

#include "database/UOracleDateFormatParser.h"
#include "foundation/URttiUtil.h"

namespace qm {

void RegisterOracleConvertClasses() {
    QM_REGISTER_CLASS(UOracleDateFormatParser, TOracleDateFormatParser);
}

}  // namespace qm
