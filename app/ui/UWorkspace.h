#pragma once

namespace qm {

class TFormManager;

// Holds the main window's form manager.
struct TWorkspace {
    explicit TWorkspace(TFormManager* manager) : FormManager(manager) {}
    TFormManager* FormManager;  // not owned
};

}  // namespace qm
