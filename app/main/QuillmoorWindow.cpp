// The window's entry, which the engine calls when it opens this module for a windowed run.
#include <type_traits>

#include "app/UProgramModules.h"
#include "app/ui/UQuillmoorGUI.h"

extern "C" __attribute__((visibility("default"))) void QuillmoorInstallWindow() {
    static_assert(std::is_same_v<decltype(&QuillmoorInstallWindow), qm::TWindowEntry>);
    qm::InstallQuillmoorGUI();
}
