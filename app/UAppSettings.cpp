#include "app/UAppSettings.h"

#include <charconv>
#include <string>

#include "foundation/URegUtil.h"
#include "foundation/UStringUtil.h"
#include "foundation/UUtf8.h"

namespace qm {

namespace {
const char* const kKey = "Software\\Brennick\\Quillmoor";
const char* const kName = "NotShowLaunch";

bool TextToBool(const std::string& raw) {
    const std::string text = UUtf8::AsciiLower(UStringUtil::Trim(raw));
    if (text == "true") return true;
    long long number = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
    return ec == std::errc() && end == text.data() + text.size() && number != 0;
}
}  // namespace

bool TAppSettings::ShowLaunch = true;

void TAppSettings::Load() { ShowLaunch = !TextToBool(URegUtil::ReadUserString(kKey, kName)); }

void TAppSettings::Save() { URegUtil::WriteUserString(kKey, kName, ShowLaunch ? "0" : "-1"); }

}  // namespace qm
