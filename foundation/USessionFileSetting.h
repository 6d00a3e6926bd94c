#pragma once
#include <string>

namespace qm {

// How the session files of one convert type are listed, filtered, named and
// sectioned.
struct TSessionFileSetting {
    std::string ListName;    // the recent-file list, e.g. "FileSessionList"
    std::string Filter;      // e.g. "Load File(*.ldr)|*.ldr"
    std::string DefaultExt;  // without the dot, e.g. "ldr"
    std::string Section;     // "Load" or "Unload"
};

}  // namespace qm
