/*
 * Enters the Oracle writer and date-format parser in the class registry, each as a unit and class
 * pair.
 */
#include "database/UOracleConvertClassInit.h"

#include "database/UOracleDateFormatParser.h"
#include "database/UOracleWriter.h"
#include "foundation/URttiUtil.h"

namespace qm {

void RegisterOracleConvertClasses() {
    QM_REGISTER_CLASS(UOracleWriter, TOracleWriter);
    QM_REGISTER_CLASS(UOracleDateFormatParser, TOracleDateFormatParser);
}

}  // namespace qm
