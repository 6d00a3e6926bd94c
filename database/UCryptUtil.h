#pragma once
#include <string>
#include <string_view>

// Stored form of logon and SSH passwords: DES under a key made from a key phrase,
// written as lower-case hexadecimal text.
namespace qm::UCryptUtil {

// The key phrase is a setting, config.ini [Security] "PasswordKeyPhrase"; its default keeps
// the stored forms written by every other installation readable. Another phrase makes
// passwords stored under the old one decipher to meaningless text.
inline constexpr std::string_view DefaultKeyPhrase = "96807";
// Read from config.ini on first use (or by LoadKeyPhrase); empty or missing gives the default.
std::string KeyPhrase();
void LoadKeyPhrase();
// For this process only; config.ini is not written.
void SetKeyPhrase(std::string_view phrase);

// The key text of a phrase: the MD5 of the first n bytes of its UTF-16LE form, n being
// the phrase's length in UTF-16 units, as 32 upper-case hexadecimal digits.
std::string KeyText(std::string_view phrase);

// Text to stored form; refuses a text the cipher can not keep (see DESUnit::EncryptToHex).
std::string EncryptPassword(std::string_view text);
// Stored form to text; "Error: not a Hex String" when it holds a non-hexadecimal character.
std::string DecryptPassword(std::string_view stored);

}  // namespace qm::UCryptUtil
