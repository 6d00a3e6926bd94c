#include "database/UCryptUtil.h"

#include <filesystem>
#include <mutex>
#include <optional>

#include "database/DESUnit.h"
#include "database/MD5Unit.h"
#include "foundation/Exception.h"
#include "foundation/UDBImportSettings.h"
#include "foundation/UMyIniFile.h"
#include "foundation/UCharsetUtil.h"

namespace qm::UCryptUtil {

namespace {

std::mutex phraseLock;
std::optional<std::string>& Phrase() {
    static std::optional<std::string> phrase;
    return phrase;
}

// Without a settings folder there is no config.ini, hence the default; a config.ini that
// exists but can not be read raises rather than enciphering under the wrong key.
std::string ReadPhrase() {
    std::string file;
    try {
        file = TDBImportSettings::ConfigFileName();
    } catch (const Exception&) {
        return std::string(DefaultKeyPhrase);
    }
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) return std::string(DefaultKeyPhrase);
    const std::string phrase = TMyIniFile(file).ReadString("Security", "PasswordKeyPhrase", "");
    return phrase.empty() ? std::string(DefaultKeyPhrase) : phrase;
}

}  // namespace

std::string KeyPhrase() {
    std::lock_guard lock(phraseLock);
    if (!Phrase()) Phrase() = ReadPhrase();
    return *Phrase();
}

void LoadKeyPhrase() {
    std::string phrase = ReadPhrase();
    std::lock_guard lock(phraseLock);
    Phrase() = std::move(phrase);
}

void SetKeyPhrase(std::string_view phrase) {
    std::lock_guard lock(phraseLock);
    Phrase() = phrase;
}

std::string KeyText(std::string_view phrase) {
    std::string utf16;
    for (const char16_t unit : UCharsetUtil::Utf8ToUtf16(phrase)) utf16 += {char(unit & 0xFF), char(unit >> 8)};
    // Only as many bytes as the phrase has units: half of its UTF-16 form.
    return MD5Unit::MD5UpperHex(std::string_view(utf16).substr(0, utf16.size() / 2));
}

std::string EncryptPassword(std::string_view text) {
    return DESUnit::EncryptToHex(text, KeyText(KeyPhrase()));
}

std::string DecryptPassword(std::string_view stored) {
    return DESUnit::DecryptFromHex(stored, KeyText(KeyPhrase()));
}

}  // namespace qm::UCryptUtil
