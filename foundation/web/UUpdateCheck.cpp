/*
 * Keeps the state of the update check as text under kSettingsKey and makes its decisions; the
 * request itself is not sent here. IsCheckDue compares the stored day with the caller's time, and
 * SaveCheckDate has to follow a check, or the next call finds the old date still due. WebServer
 * supplies the base that VersionCheckUrl extends, and IsNewerVersion judges a version text against
 * the current one.
 */
#include "foundation/web/UUpdateCheck.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "foundation/UDBImportSettings.h"
#include "foundation/UMyIniFile.h"
#include "foundation/URegUtil.h"
#include "foundation/UStringUtil.h"
#include "foundation/UUtf8.h"
#include "foundation/web/UWebUtil.h"

namespace qm::UUpdateCheck {

const char* const kSettingsKey = "Software\\Brennick\\Quillmoor";

namespace {

// The numbers of a dotted version; nothing when the text is not one.
std::optional<std::vector<std::uint64_t>> VersionNumbers(std::string_view text) {
    std::vector<std::uint64_t> numbers;
    std::size_t pos = 0;
    while (true) {
        const std::size_t end = std::min(text.find('.', pos), text.size());
        const std::string_view part = text.substr(pos, end - pos);
        // An empty part rejects "", "1..2" and "1.2."; nine digits at most keep the sum far from
        // overflow.
        if (part.empty() || part.size() > 9) return std::nullopt;
        std::uint64_t n = 0;
        for (char c : part) {
            if (c < '0' || c > '9') return std::nullopt;
            n = n * 10 + static_cast<std::uint64_t>(c - '0');
        }
        numbers.push_back(n);
        if (end == text.size()) return numbers;
        pos = end + 1;
    }
}

}  // namespace

bool ReadBool(std::string_view text) {
    const std::string t = UUtf8::AsciiLower(UStringUtil::Trim(text));
    if (t == "true") return true;
    if (t == "false" || t.empty()) return false;
    // A lone sign has no digits and is false; "-0" is false too, "+7" true, "12x" false.
    std::size_t i = (t[0] == '-' || t[0] == '+') ? 1 : 0;
    if (i == t.size()) return false;
    bool nonZero = false;
    for (; i < t.size(); ++i) {
        if (t[i] < '0' || t[i] > '9') return false;
        nonZero = nonZero || t[i] != '0';
    }
    return nonZero;
}

std::string NotNotifyUpdate() { return URegUtil::ReadUserString(kSettingsKey, "NotNotifyUpdate"); }

void SetNotNotifyUpdate(std::string_view value) { URegUtil::WriteUserString(kSettingsKey, "NotNotifyUpdate", value); }

bool IsCheckDue(TDateTime now) {
    const std::string stored = URegUtil::ReadUserString(kSettingsKey, "CheckUpdateDate");
    if (stored.empty()) {
        SaveCheckDate(now);
        return false;
    }
    TDateTime last = 0;
    const auto digit = [&](std::size_t i) { return stored[i] >= '0' && stored[i] <= '9'; };
    bool valid = stored.size() == 8;
    for (std::size_t i = 0; valid && i < 8; ++i) valid = digit(i);
    // Eight digits are certain here, so stoi cannot throw; a date such as 20241301 is left for
    // TryEncodeDate to refuse.
    if (valid)
        valid = TryEncodeDate(std::stoi(stored.substr(0, 4)), std::stoi(stored.substr(4, 2)),
                              std::stoi(stored.substr(6, 2)), last);
    if (!valid) return true;
    // The stored date stands for midnight: with 20240501 saved, May 2 at 00:00 gives exactly 1.0
    // and is not due, 06:00 gives 1.25 and is. The absolute value makes a date more than a day
    // ahead due as well, so a clock once set wrong cannot silence the check for long.
    const TDateTime diff = last - now;
    return (diff < 0 ? -diff : diff) > 1.0;
}

void SaveCheckDate(TDateTime now) {
    URegUtil::WriteUserString(kSettingsKey, "CheckUpdateDate", FormatDateTime("yyyymmdd", now));
}

std::string VersionCheckUrl(const std::string& server, const std::string& fullVersion, const std::string& user) {
    return server + "/versioncheck.php?product=Quillmoor&version=" + UWebUtil::UrlEncode(fullVersion) +
           "&username=" + UWebUtil::UrlEncode(user);
}

bool IsNewerVersion(std::string_view latest, std::string_view current) {
    const auto l = VersionNumbers(latest), c = VersionNumbers(current);
    if (!l || !c) return false;
    const std::size_t n = std::max(l->size(), c->size());
    for (std::size_t i = 0; i < n; ++i) {
        // Missing parts count as 0, so "2.0" equals "2"; parts compare as numbers, so "1.10" is
        // above "1.9".
        const std::uint64_t a = i < l->size() ? (*l)[i] : 0, b = i < c->size() ? (*c)[i] : 0;
        if (a != b) return a > b;
    }
    return false;
}

std::string WebServer() {
    const std::string config = TDBImportSettings::ConfigFileName();
    std::error_code ec;
    if (!std::filesystem::exists(config, ec)) return {};
    std::string server = UStringUtil::Trim(TMyIniFile(config).ReadString("Web", "Server", ""));
    while (!server.empty() && server.back() == '/') server.pop_back();
    return server;
}

}  // namespace qm::UUpdateCheck
