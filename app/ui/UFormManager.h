#pragma once

namespace qm {

// What the main window asks of the manager of its child windows.
class TFormManager {
public:
    virtual ~TFormManager() = default;
    virtual void ActivateForm(int index) = 0;
    virtual int GetFormCount() const = 0;
    virtual void CloseAllForms() = 0;
};

}  // namespace qm
