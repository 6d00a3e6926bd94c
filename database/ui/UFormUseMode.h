#pragma once

namespace qm {

// How a logon form is used: testing settings, one logon (the form closes
// once connected), one of several logons, or switching a logon's settings.
enum class TFormUseMode { fumConfig, fumSingleLogon, fumMultiLogon, fumSwitchLogon };

}  // namespace qm
