#include "app/UConsoleConvertOutputer.h"

#include "foundation/UConsoleProgressMonitor.h"
#include "foundation/URttiUtil.h"

namespace qm {

TConsoleConvertOutputer::TConsoleConvertOutputer(std::unique_ptr<TOutputer> inner,
                                                 TConsoleProgressMonitor& console)
    : innerOwner_(std::move(inner)),
      inner_(TRttiUtil::CastTo<TOutputer, TConvertOutputer>(innerOwner_.get())),
      console_(console) {}

TConsoleConvertOutputer::~TConsoleConvertOutputer() = default;

void TConsoleConvertOutputer::Attach(TConvertStatus* status) {
    TConvertOutputer::Attach(status);
    inner_->SetStatus(Status);
}

void TConsoleConvertOutputer::Reset() {
    inner_->Reset();
    console_.Reset();
}

void TConsoleConvertOutputer::Output(const std::string& text) { inner_->Output(text); }

void TConsoleConvertOutputer::OutputAs(TOutputKind kind, const std::string& text) {
    inner_->OutputAs(kind, text);
    if (kind != TOutputKind::Message) console_.WriteLine(text);
}

void TConsoleConvertOutputer::HandleError(TConvertStatus* status) {
    inner_->HandleError(status);
    console_.WriteLine(status->ErrorMessage);
}

void TConsoleConvertOutputer::HandleNotify(TConvertStatus* status) { inner_->HandleNotify(status); }

void TConsoleConvertOutputer::HandleStart(TConvertStatus* status) {
    inner_->HandleStart(status);
    console_.StartTime = console_.Clock();
    console_.SetTotal(status->Total);
    console_.Progress(0);
}

void TConsoleConvertOutputer::HandleEnd(TConvertStatus* status) {
    // Erased first: the end lines of the inner outputer may go to the same console.
    console_.Done(status->Converted);
    inner_->HandleEnd(status);
}

void TConsoleConvertOutputer::HandleProgress(TConvertStatus* status) {
    inner_->HandleProgress(status);
    console_.Progress(status->Converted);
}

}  // namespace qm
