#pragma once
#include <cstdint>

#include "foundation/UApp.h"

namespace qm {

// The largest number of records between two redraws of a progress display.
extern std::int32_t MaxRedrawStep;

// The application base of the data tools: sets their process-wide defaults.
class TDataApp : public TApp {
    QM_CLASS(TDataApp)

public:
    using TApp::TApp;
    void Initialize() override { MaxRedrawStep = 1000; }
};

}  // namespace qm
