/*
 * Checks a DES block cipher and an MD5 digest against fixed answers, then the password text form
 * built on the two. EncryptPassword turns a password into lower-case hex, sixteen digits for a
 * block, and DecryptPassword must give the password back. The key comes from a phrase through MD5.
 * That phrase is state shared by the calls, so the test that changes it puts the default back
 * before it ends.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "../foundation/TempDir.h"
#include "TestUtil.h"
#include "database/DESUnit.h"
#include "database/MD5Unit.h"
#include "database/UCryptUtil.h"
#include "foundation/Exception.h"
#include "foundation/UUtf8.h"

using namespace qm;

namespace {

// Lets the tables write a block as one hex number. The loop runs from the last byte to the first
// while w shifts right, so the highest byte lands in b[0]: 0x0123456789ABCDEF gives b[0] = 0x01
// and b[7] = 0xEF, whatever the byte order of the machine.
DESUnit::TBlock Block(std::uint64_t w) {
    DESUnit::TBlock b;
    for (int i = 7; i >= 0; --i, w >>= 8) b[i] = std::uint8_t(w);
    return b;
}

// Every character from U+0001 to U+00FF, UTF-8 encoded.
std::string AllCipherCharacters() {
    std::string s;
    for (char32_t cp = 1; cp <= 0xFF; ++cp) UUtf8::Append(s, cp);
    return s;
}

}  // namespace

TEST(DESUnit, KnownAnswers) {
    struct Case {
        std::uint64_t key, plain, cipher;
    } cases[] = {
        {0x133457799BBCDFF1, 0x0123456789ABCDEF, 0x85E813540F0AB405},
        {0x0101010101010101, 0x8000000000000000, 0x95F8A5E5DD31D900},
        {0x0101010101010101, 0x4000000000000000, 0xDD7F121CA5015619},
        {0x8001010101010101, 0x0000000000000000, 0x95A8D72813DAA94D},
        {0x0000000000000000, 0x0000000000000000, 0x8CA64DE9C1B123A7},
        {0x0101010101010101, 0x0000000000000000, 0x8CA64DE9C1B123A7},  // parity bits ignored
        {0xFFFFFFFFFFFFFFFF, 0xFFFFFFFFFFFFFFFF, 0x7359B2163E4EDC58},
        {0x0123456789ABCDEF, 0x4E6F772069732074, 0x3FA40E8A984D4815},
        {0xFEDCBA9876543210, 0x0123456789ABCDEF, 0xED39D950FA74BCC4},
        {0x7CA110454A1A6E57, 0x01A1D6D039776742, 0x690F5B0D9A26939B},
    };
    for (const auto& c : cases) {
        // One set of subkeys serves both directions; the third argument of CryptBlock picks
        // decryption.
        const auto subkeys = DESUnit::MakeSubkeys(Block(c.key));
        EXPECT_EQ(DESUnit::CryptBlock(Block(c.plain), subkeys), Block(c.cipher)) << std::hex << c.key;
        EXPECT_EQ(DESUnit::CryptBlock(Block(c.cipher), subkeys, true), Block(c.plain)) << std::hex << c.key;
    }
}

TEST(MD5Unit, Rfc1321Suite) {
    // The last two texts cross a block border. MD5 works on 64-byte blocks and adds a marker byte
    // and an eight-byte length, so 62 characters already need a second block for the padding, and
    // 80 fill more than one by themselves.
    struct Case {
        const char* text;
        const char* digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MD5Unit::MD5Hex(c.text), c.digest) << c.text;
        EXPECT_EQ(MD5Unit::MD5UpperHex(c.text), UUtf8::AsciiUpper(c.digest)) << c.text;
    }
}

TEST(CryptUtil, StoredFormLength) {
    struct Case {
        const char* password;
        // Sixteen digits for each started block of eight characters: 8 characters give 16, 9 give
        // 32, 17 give 48. An exact multiple gets no extra padding block.
        std::size_t digits;
    } cases[] = {
        {"", 0},
        {"a", 16},
        {"12345678", 16},
        {"123456789", 32},
        {"tiger\xc3\xa9xyz", 32},
        {"0123456789abcdefg", 48},
    };
    for (const auto& c : cases) {
        const std::string stored = UCryptUtil::EncryptPassword(c.password);
        EXPECT_EQ(stored.size(), c.digits) << c.password;
        EXPECT_EQ(stored.find_first_not_of("0123456789abcdef"), std::string::npos) << stored;
        EXPECT_EQ(UCryptUtil::DecryptPassword(stored), c.password);
    }
    // Electronic codebook: equal blocks give equal ciphertext.
    const std::string twice = UCryptUtil::EncryptPassword("abcdefghabcdefgh");
    EXPECT_EQ(twice.substr(0, 16), twice.substr(16));
}

TEST(CryptUtil, RoundTripsEveryCipherCharacter) {
    const std::string all = AllCipherCharacters();
    EXPECT_EQ(UCryptUtil::DecryptPassword(UCryptUtil::EncryptPassword(all)), all);
    for (char32_t cp = 1; cp <= 0xFF; ++cp) {
        const std::string one = UUtf8::Encode(cp);
        // Each character also goes alone, where the rest of the block is padding. ASSERT_EQ ends
        // the test at the first failure, and the code point printed names the character.
        ASSERT_EQ(UCryptUtil::DecryptPassword(UCryptUtil::EncryptPassword(one)), one) << unsigned(cp);
    }
    // A NUL inside survives; only the padding NULs at the end are dropped.
    const std::string inner("ab\0cd", 5);
    EXPECT_EQ(UCryptUtil::DecryptPassword(UCryptUtil::EncryptPassword(inner)), inner);
}

TEST(CryptUtil, ReadsStoredForms) {
    // Eleven characters give two blocks, 32 digits. One more digit does not complete a byte, and
    // four more are two bytes of a block that needs eight.
    const std::string stored = UCryptUtil::EncryptPassword("scott/tiger");
    EXPECT_EQ(UCryptUtil::DecryptPassword(UUtf8::AsciiUpper(stored)), "scott/tiger");
    EXPECT_EQ(UCryptUtil::DecryptPassword(stored + "7"), "scott/tiger");     // odd digit ignored
    EXPECT_EQ(UCryptUtil::DecryptPassword(stored + "0a1b"), "scott/tiger");  // partial block ignored
    EXPECT_EQ(UCryptUtil::DecryptPassword(""), "");
}

TEST(CryptUtil, Refusals) {
    struct Case {
        // A std::string, not a char pointer, so that the inputs with a NUL keep it. A NUL at the
        // end is refused because decryption drops trailing NULs and the password would come back
        // shorter.
        std::string input;
        bool encrypt;
        const char* message;
    } cases[] = {
        {std::string("abc\0", 4), true, "Error: the last char is NULL char."},
        {std::string("\0", 1), true, "Error: the last char is NULL char."},
        {"zz00000000000000", false, "Error: not a Hex String"},
        {"00000000000000 0", false, "Error: not a Hex String"},
        {"0x", false, "Error: not a Hex String"},
        {"pass\xe2\x82\xac", true,
         "Error: the text holds a character above U+00FF, which the cipher can not keep."},
        {"\xf0\x9f\x94\x91", true,
         "Error: the text holds a character above U+00FF, which the cipher can not keep."},
        {"bad\xff", true, "Error: the text holds a character above U+00FF, which the cipher can not keep."},
    };
    for (const auto& c : cases) {
        const std::string message = MessageOf(
            [&] { c.encrypt ? UCryptUtil::EncryptPassword(c.input) : UCryptUtil::DecryptPassword(c.input); });
        EXPECT_EQ(message, c.message) << c.input;
    }
}

TEST(CryptUtil, KeyFromPhraseSetting) {
    TTempDir dir;
    TScopedEnv env;
    // Points the configuration folder into the temporary one, so that LoadKeyPhrase below reads
    // just the file this test writes.
    env.Set("XDG_CONFIG_HOME", dir.Path("config"));
    // The key is the MD5 of the first five bytes of the phrase's UTF-16LE form.
    const std::string defaultKey =
        MD5Unit::MD5UpperHex(std::string_view("9\0"
                                              "6\0"
                                              "8",
                                              5));
    // The literal above is cut into pieces because \0 with a digit after it would be read as one
    // longer octal escape. The length 5 is passed because a plain char pointer would end at the
    // first NUL.
    EXPECT_EQ(UCryptUtil::KeyText(UCryptUtil::DefaultKeyPhrase), defaultKey);
    EXPECT_EQ(UCryptUtil::KeyPhrase(), "96807");
    const std::string stored = UCryptUtil::EncryptPassword("manager");
    EXPECT_EQ(stored, DESUnit::EncryptToHex("manager", defaultKey));

    // Only the first eight key characters count; a short key is NUL-padded.
    EXPECT_EQ(DESUnit::EncryptToHex("manager", defaultKey.substr(0, 8)), stored);
    EXPECT_EQ(DESUnit::EncryptToHex("x", "abc"), DESUnit::EncryptToHex("x", std::string("abc\0\0\0\0\0", 8)));

    UCryptUtil::SetKeyPhrase("another phrase");
    const std::string other = UCryptUtil::EncryptPassword("manager");
    EXPECT_NE(other, stored);
    EXPECT_EQ(UCryptUtil::DecryptPassword(other), "manager");
    UCryptUtil::SetKeyPhrase(UCryptUtil::DefaultKeyPhrase);
    // A wrong key raises no error here; it just yields other text.
    EXPECT_NE(UCryptUtil::DecryptPassword(other), "manager");

    // The phrase is read from config.ini; a missing file or an empty value keeps the default.
    const std::pair<const char*, const char*> configs[] = {
        {nullptr, "96807"},
        {"[Security]\r\nPasswordKeyPhrase=\r\n", "96807"},
        {"[Security]\r\nPasswordKeyPhrase=another phrase\r\n", "another phrase"},
    };
    for (const auto& [config, phrase] : configs) {
        // The row without text must come first: a file once written stays for the later passes.
        if (config) dir.Write("config/Quillmoor/config.ini", config);
        UCryptUtil::LoadKeyPhrase();
        EXPECT_EQ(UCryptUtil::KeyPhrase(), phrase);
    }
    EXPECT_EQ(UCryptUtil::EncryptPassword("manager"), other);
    // Later tests in the same process would otherwise encrypt under the other phrase.
    UCryptUtil::SetKeyPhrase(UCryptUtil::DefaultKeyPhrase);
}
