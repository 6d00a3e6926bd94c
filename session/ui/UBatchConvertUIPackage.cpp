/*
 * Makes the run's item grid use the very column configuration object the item map package holds,
 * through a plain pointer, not a copy.
 */
#include "session/ui/UBatchConvertUIPackage.h"

#include "session/ui/UItemMapUIPackage.h"
#include "session/ui/UNItemConvertExecuteUIPackage.h"

namespace qm {

TBatchConvertUIPackage::TBatchConvertUIPackage(const TConvertTypeOptions& options) : TConvertUIPackage(options) {
    auto* execute = CastPartPackage<TNItemConvertExecuteUIPackage>(ExecutePackage.get());
    execute->GridPackage->ColumnConfig = ItemMapPackage->ColumnConfig.get();
}

}  // namespace qm
