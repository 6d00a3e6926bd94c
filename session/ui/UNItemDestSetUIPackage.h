#pragma once
#include <memory>
#include <string>

#include "session/ui/UPartUIPackage.h"

namespace qm {

// The destination package of N-to-N sessions: the container's controls.
class TNItemDestSetUIPackage : public TPartUIPackage {
    QM_CLASS(TNItemDestSetUIPackage)
public:
    explicit TNItemDestSetUIPackage(std::string itemType);

    void BindControls(QWidget* form) override { ContainerPackage->BindControls(form); }

    std::unique_ptr<TPartUIPackage> ContainerPackage;
    std::string ItemType;
};

}  // namespace qm
