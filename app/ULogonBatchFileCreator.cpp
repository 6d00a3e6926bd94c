#include "app/ULogonBatchFileCreator.h"

#include "foundation/Exception.h"

namespace qm {

namespace {
TLogonBatchDialogMaker& Maker() {
    static TLogonBatchDialogMaker maker;
    return maker;
}
}  // namespace

std::unique_ptr<TBatchFileCreateDlg> TLogonBatchFileCreator::CreateDialog() {
    if (!Maker()) throw Exception("The batch-file dialog needs the main window.");
    return Maker()(*this);
}

void TLogonBatchFileCreator::SetDialogMaker(TLogonBatchDialogMaker maker) {
    Maker() = std::move(maker);
}

}  // namespace qm
