#pragma once

namespace qm {

// Whether the start dialog opens after the first logon: the user setting
// "NotShowLaunch" under "Software\Brennick\Quillmoor", its negation written
// as "-1" (do not show) or "0".
class TAppSettings {
public:
    TAppSettings() = delete;

    static bool ShowLaunch;
    // Any number (non-zero true), "True" or "False"; empty or unreadable
    // counts as false, so the dialog shows. A missing value is created empty.
    static void Load();
    static void Save();
};

}  // namespace qm
