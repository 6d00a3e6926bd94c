#include "app/ULogonBatchFileCreator.h"

#include "foundation/Exception.h"

namespace qm {

std::unique_ptr<TBatchFileCreateDlg> TLogonBatchFileCreator::CreateDialog() {
    throw Exception("The batch-file dialog is not built yet.");
}

}  // namespace qm
