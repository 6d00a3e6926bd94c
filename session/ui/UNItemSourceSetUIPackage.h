#pragma once
#include <memory>
#include <string>

#include "session/ui/USourceUIPackage.h"

namespace qm {

// The source package of N-item sessions: the choice of the set and, for
// files, the item package of the first-file page. The wizards bind each to
// its own page; BindControls binds both to one form.
class TNItemSourceSetUIPackage : public TPartUIPackage {
    QM_CLASS(TNItemSourceSetUIPackage)
public:
    TNItemSourceSetUIPackage(std::string itemType, std::string setType);
    ~TNItemSourceSetUIPackage() override;

    void BindControls(QWidget* form) override;

    std::unique_ptr<TPartUIPackage> ChoicePackage;
    std::unique_ptr<TSourceUIPackage> SourcePackage;  // file types only
    std::string ItemType;
    std::string SetType;
};

}  // namespace qm
