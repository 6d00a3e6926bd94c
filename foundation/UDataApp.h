#pragma once
#include <cstdint>

#include "foundation/UApp.h"

namespace qm {

// The largest number of records between two redraws of a progress display.
extern std::int32_t MaxRedrawStep;
// Database readers give date and time fields as fixed-format text
// ("yyyy-mm-dd", "hh:nn:ss") instead of the user's locale format. Set once by
// the application at start-up.
extern bool FixedDateTimeText;

// The application base of the data tools: sets their process-wide defaults.
class TDataApp : public TApp {
    QM_CLASS(TDataApp)

public:
    using TApp::TApp;
    void Initialize() override { MaxRedrawStep = 1000; }
};

}  // namespace qm
