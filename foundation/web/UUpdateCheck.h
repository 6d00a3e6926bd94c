#pragma once
#include <string>
#include <string_view>

#include "foundation/UDateTime.h"

// The settings and decisions of the update check, without the window.
namespace qm::UUpdateCheck {

// "Software\Brennick\Quillmoor".
extern const char* const kSettingsKey;

// "True"/"False" in any case, or an integer (0 false); anything else false.
bool ReadBool(std::string_view text);
// "NotNotifyUpdate" as read; a missing value is created empty.
std::string NotNotifyUpdate();
void SetNotNotifyUpdate(std::string_view value);
// Due when the day of the last check lies more than a day before `now`. An
// empty date writes today's and is not due; a date that is no valid yyyymmdd
// counts as due (it is rewritten after the check).
bool IsCheckDue(TDateTime now);
void SaveCheckDate(TDateTime now);
// <server>/versioncheck.php?product=Quillmoor&version=<v>&username=<u>, the
// values URL-encoded.
std::string VersionCheckUrl(const std::string& server, const std::string& fullVersion, const std::string& user);
// True only when `latest` is a dotted version above `current`; texts that are
// not dotted numbers (an HTML page) never are.
bool IsNewerVersion(std::string_view latest, std::string_view current);
// config.ini [Web] "Server" without surrounding blanks and trailing "/"; empty
// turns the check off.
std::string WebServer();

}  // namespace qm::UUpdateCheck
