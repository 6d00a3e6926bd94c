#include "database/UCryptUtil.h"

#include <mutex>

#include "database/DESUnit.h"
#include "database/MD5Unit.h"
#include "foundation/UUtf8.h"

namespace qm::UCryptUtil {

namespace {

std::mutex phraseLock;
std::string& Phrase() {
    static std::string phrase(DefaultKeyPhrase);
    return phrase;
}

}  // namespace

std::string KeyPhrase() {
    std::lock_guard lock(phraseLock);
    return Phrase();
}

void SetKeyPhrase(std::string_view phrase) {
    std::lock_guard lock(phraseLock);
    Phrase() = phrase;
}

std::string KeyText(std::string_view phrase) {
    std::string utf16;
    for (std::size_t pos = 0; pos < phrase.size();) {
        char32_t cp = UUtf8::Decode(phrase, pos);
        if (cp >= 0x10000) {
            cp -= 0x10000;
            const char32_t high = 0xD800 + (cp >> 10), low = 0xDC00 + (cp & 0x3FF);
            utf16 += {char(high & 0xFF), char(high >> 8), char(low & 0xFF), char(low >> 8)};
        } else {
            utf16 += {char(cp & 0xFF), char(cp >> 8)};
        }
    }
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
