/*
 * Holds two process-wide defaults; TDataApp::Initialize sets MaxRedrawStep to 1000 again.
 */
#include "foundation/UDataApp.h"

namespace qm {

std::int32_t MaxRedrawStep = 1000;
bool FixedDateTimeText = false;

}  // namespace qm
