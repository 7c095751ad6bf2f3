// Key naming, the narrow/wide text conversions and the by-path and by-index value calls,
// on a real hive.
#include "config/registry_access.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "config/config_index.h"
#include "config/text_conversion.h"
#include "config_fixture.h"
#include "support/registry_keys.h"

namespace ktp {
namespace {

using test::CreateKey;
using test::DwordBytes;
using test::GetValue;
using test::SetValue;
using test::WideBytes;

constexpr std::u16string_view kKey = test::kGlobalConfigKey;

TEST(ConfigKeyNaming, BothRules) {
    struct Case {
        int32_t index;
        std::u16string_view config;
        std::u16string_view protectedKey;
    };
    // Indexes -1, 0 and 100 have named keys; any other index becomes Config followed by its
    // decimal value padded to two digits, so 1 is Config01, 101 is Config101 and -2 is Config-2.
    // The protected path differs only at 0, which is Config00.
    const Case cases[] = {
        {-1, u"GlobalConfig", u"GlobalConfig"},
        {0, u"ThirdPartyConfig", u"Config00"},
        {100, u"DefaultConfigSettings", u"DefaultConfigSettings"},
        {1, u"Config01", u"Config01"},
        {5, u"Config05", u"Config05"},
        {20, u"Config20", u"Config20"},
        {99, u"Config99", u"Config99"},
        {101, u"Config101", u"Config101"},
        {-2, u"Config-2", u"Config-2"},
    };
    const std::u16string base = u"Comm\\NRXQB7TX1\\Parms\\Configs\\";
    for (const auto& c : cases) {
        EXPECT_EQ(ConfigKeyPath(c.index), base + std::u16string(c.config)) << c.index;
        EXPECT_EQ(ProtectedKeyPath(c.index), base + std::u16string(c.protectedKey)) << c.index;
    }
    // The longest path fits the 120-unit buffer the driver's tools use.
    EXPECT_LT(ConfigKeyPath(INT32_MIN).size(), 120u);
}

TEST(TextConversion, WidenSignExtendsAndNarrowGivesTheBytesBack) {
    // Bytes 1 to 255 in order, so wide[b - 1] holds the conversion of byte b and wide[255] the
    // terminator.
    std::string all;
    for (int b = 1; b < 256; ++b) all.push_back(static_cast<char>(b));
    char16_t wide[256];
    // The source size counts the terminator: 255 bytes plus one.
    ASSERT_TRUE(WidenText(all.c_str(), all.size() + 1, wide, 256));
    EXPECT_EQ(wide[0x41 - 1], u'A');
    EXPECT_EQ(wide[0x7F - 1], char16_t{0x007F});
    // Bytes from 0x80 up are treated as signed, so 0x80 becomes 0xFF80 rather than 0x0080.
    EXPECT_EQ(wide[0x80 - 1], char16_t{0xFF80});
    EXPECT_EQ(wide[0xE9 - 1], char16_t{0xFFE9});
    EXPECT_EQ(wide[255], char16_t{0});
    char back[256];
    // Narrowing keeps the low byte of each unit, which restores every original byte.
    ASSERT_TRUE(NarrowText(wide, 256, back, sizeof back));
    EXPECT_EQ(std::string(back), all);
}

TEST(TextConversion, BoundedByBothSides) {
    // Destination too small: cut, terminated, nothing written past it.
    char16_t wide[5] = {u'x', u'x', u'x', u'x', u'x'};
    // Room for 4 units takes 3 characters and the terminator, and the call returns false because
    // the text was cut.
    EXPECT_FALSE(WidenText("abcdefgh", 9, wide, 4));
    EXPECT_EQ(std::u16string(wide), u"abc");
    EXPECT_EQ(wide[4], u'x');

    // Source without a terminator within its room ends with it.
    const char16_t unterminated[3] = {u'x', u'y', u'z'};
    char narrow[8];
    std::memset(narrow, '#', sizeof narrow);
    // The source room of 3 units acts as its end, so the three characters are copied and
    // terminated.
    EXPECT_TRUE(NarrowText(unterminated, 3, narrow, sizeof narrow));
    EXPECT_STREQ(narrow, "xyz");
    // A 3-byte destination holds two characters plus the terminator, so this cut also returns
    // false.
    EXPECT_FALSE(NarrowText(unterminated, 3, narrow, 3));
    EXPECT_STREQ(narrow, "xy");

    // A null source copies nothing.
    std::memcpy(narrow, "keep", 5);
    // A null source returns true and leaves the destination unchanged.
    EXPECT_TRUE(NarrowText(nullptr, 10, narrow, sizeof narrow));
    EXPECT_STREQ(narrow, "keep");
}

class RegistryAccess : public test::ConfigTest {};

TEST_F(RegistryAccess, ReadDwordTakesAnyValueOfAtMostFourBytes) {
    struct Case {
        const char* what;
        DWORD type;
        std::vector<uint8_t> data;
        int result;
        uint32_t word;
    };
    // The expected words show the output set to all ones and then filled from its low end,
    // little-endian, with the value's bytes: {0x01, 0x00} gives 0xFFFF0001 and an empty value
    // 0xFFFFFFFF. Five bytes fail with the word still at its 0xA5A5A5A5 fill.
    const Case cases[] = {
        {"dword", REG_DWORD, DwordBytes(0x12345678), 0, 0x12345678},
        {"two binary bytes fill the low end", REG_BINARY, {0x01, 0x00}, 0, 0xFFFF0001},
        {"type is ignored", REG_SZ, {0x37, 0x00, 0x00, 0x00}, 0, 0x00000037},
        {"empty value", REG_BINARY, {}, 0, 0xFFFFFFFF},
        {"five bytes fail", REG_BINARY, {1, 2, 3, 4, 5}, 1, 0xA5A5A5A5},
    };
    for (const auto& c : cases) {
        SetValue(registry(), kKey, u"Value", c.type, c.data);
        uint32_t word = 0xA5A5A5A5;
        EXPECT_EQ(ReadRegDword(registry(), kKey, u"Value", &word), c.result) << c.what;
        EXPECT_EQ(word, c.word) << c.what;
    }
}

TEST_F(RegistryAccess, MissingKeyOrValueFailsAndKeepsTheOutput) {
    CreateKey(registry(), kKey);
    uint32_t word = 77;
    char text[kRegStringSize] = "default";
    EXPECT_EQ(ReadRegDword(registry(), kKey, u"Nope", &word), 1);
    // A missing key fails the same way as a missing value.
    EXPECT_EQ(ReadRegDword(registry(), u"Comm\\Missing", u"Nope", &word), 1);
    EXPECT_EQ(ReadRegString(registry(), kKey, u"Nope", text), 1);
    EXPECT_EQ(word, 77u);
    EXPECT_STREQ(text, "default");

    // The snapshot proves the failed writes below create neither keys nor values.
    const auto before = Snapshot();
    EXPECT_EQ(WriteRegDword(registry(), u"Comm\\Missing", u"V", 1), 1);
    EXPECT_EQ(WriteRegString(registry(), u"Comm\\Missing", u"V", "x"), 1);
    // Index 7 names Config07, which does not exist, so the write fails rather than creating it.
    EXPECT_EQ(WriteConfigDword(registry(), 7, u"V", 1), 1);
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(RegistryAccess, WriteDwordStoresFourLittleEndianBytes) {
    CreateKey(registry(), kKey);
    ASSERT_EQ(WriteRegDword(registry(), kKey, u"Frag", 0x01020304), 0);
    // A dword is stored as REG_DWORD with its least significant byte first.
    EXPECT_EQ(GetValue(registry(), kKey, u"Frag"), (test::StoredValue{REG_DWORD, {4, 3, 2, 1}}));
}

TEST_F(RegistryAccess, ByIndexUsesTheConfigKeyNames) {
    const std::u16string base = u"Comm\\NRXQB7TX1\\Parms\\Configs\\";
    for (const auto* name : {u"Config05", u"Config20", u"DefaultConfigSettings", u"GlobalConfig",
                             u"ThirdPartyConfig", u"Config00"}) {
        CreateKey(registry(), base + name);
    }
    // Indexes 5 and 20 use ConfigNN keys, 100 uses DefaultConfigSettings and -1 uses GlobalConfig.
    ASSERT_EQ(WriteConfigDword(registry(), 5, u"V", 5), 0);
    ASSERT_EQ(WriteConfigDword(registry(), 20, u"V", 20), 0);
    ASSERT_EQ(WriteConfigDword(registry(), 100, u"V", 100), 0);
    ASSERT_EQ(WriteConfigDword(registry(), -1, u"V", 0xFFFFFFFF), 0);
    // String writes follow ConfigKeyPath, so index 0 lands in ThirdPartyConfig; Config00 exists
    // but gets nothing.
    ASSERT_EQ(WriteConfigString(registry(), 0, u"S", "third"), 0);
    EXPECT_EQ(GetValue(registry(), base + u"Config05", u"V")->data, DwordBytes(5));
    EXPECT_EQ(GetValue(registry(), base + u"Config20", u"V")->data, DwordBytes(20));
    EXPECT_EQ(GetValue(registry(), base + u"DefaultConfigSettings", u"V")->data, DwordBytes(100));
    EXPECT_EQ(GetValue(registry(), base + u"GlobalConfig", u"V")->data, DwordBytes(0xFFFFFFFF));
    EXPECT_EQ(GetValue(registry(), base + u"ThirdPartyConfig", u"S")->data, WideBytes(u"third"));
    EXPECT_FALSE(GetValue(registry(), base + u"Config00", u"S"));

    uint32_t word = 0;
    char text[kRegStringSize] = {};
    // Reads by index find the values the writes put there.
    EXPECT_EQ(ReadConfigDword(registry(), 20, u"V", &word), 0);
    EXPECT_EQ(word, 20u);
    EXPECT_EQ(ReadConfigString(registry(), 0, u"S", text), 0);
    EXPECT_STREQ(text, "third");
}

TEST_F(RegistryAccess, StringsRoundTripByteForByte) {
    CreateKey(registry(), kKey);
    std::string high;
    for (int b = 0x80; b < 0x100; ++b) high.push_back(static_cast<char>(b));
    // Cases cover an address, the empty string, a single high byte, every high byte and the
    // longest allowed text of 239 characters.
    for (const std::string& text : {std::string("10.0.0.255"), std::string(""), std::string("\xE9"),
                                    high, std::string(239, 'z')}) {
        ASSERT_EQ(WriteRegString(registry(), kKey, u"S", text.c_str()), 0) << text.size();
        char back[kRegStringSize];
        ASSERT_EQ(ReadRegString(registry(), kKey, u"S", back), 0) << text.size();
        EXPECT_EQ(std::string(back), text);
    }
    ASSERT_EQ(WriteRegString(registry(), kKey, u"S", "\xE9"), 0);
    // Byte 0xE9 is sign-extended to 0xFFE9, stored as E9 FF and followed by a two-byte terminator,
    // under type REG_SZ.
    EXPECT_EQ(GetValue(registry(), kKey, u"S"), (test::StoredValue{REG_SZ, {0xE9, 0xFF, 0, 0}}));
}

TEST_F(RegistryAccess, NullWritesTheEmptyString) {
    CreateKey(registry(), kKey);
    ASSERT_EQ(WriteRegString(registry(), kKey, u"S", nullptr), 0);
    // Null becomes just the two-byte terminator.
    EXPECT_EQ(GetValue(registry(), kKey, u"S"), (test::StoredValue{REG_SZ, {0, 0}}));
    // Prefilled so the read must overwrite it with the empty string.
    char back[kRegStringSize] = "old";
    ASSERT_EQ(ReadRegString(registry(), kKey, u"S", back), 0);
    EXPECT_STREQ(back, "");
}

TEST_F(RegistryAccess, TextLongerThan239IsRefusedNotCut) {
    SetValue(registry(), kKey, u"S", REG_SZ, WideBytes(u"old"));
    const std::string tooLong(240, 'y');
    // 240 characters leave no room for a terminator within 240 bytes; the write returns 1 and the
    // old value stays.
    EXPECT_EQ(WriteRegString(registry(), kKey, u"S", tooLong.c_str()), 1);
    EXPECT_EQ(GetValue(registry(), kKey, u"S")->data, WideBytes(u"old"));
    // The length check itself stays within 240 bytes of an unterminated source.
    char noTerminator[kRegStringSize];
    // The whole buffer is 'q' with no terminator, so the call has to judge the length from the
    // first 240 bytes alone.
    std::memset(noTerminator, 'q', sizeof noTerminator);
    EXPECT_EQ(WriteRegString(registry(), kKey, u"S", noTerminator), 1);
}

TEST_F(RegistryAccess, StoredStringsWithoutTerminatorOrTooLong) {
    struct Case {
        const char* what;
        std::vector<uint8_t> data;
        int result;
        std::string text;
    };
    // 480 bytes are the most a read accepts: 240 units, of which one must be the terminator.
    std::vector<uint8_t> full239 = WideBytes(std::u16string(239, u'a'));  // 480 bytes
    std::vector<uint8_t> unterminated240(480, 0);
    for (size_t i = 0; i < 480; i += 2) unterminated240[i] = 'b';
    std::vector<uint8_t> tooBig = WideBytes(std::u16string(240, u'c'));  // 482 bytes
    // Shorter data may lack a terminator and a trailing odd byte is dropped; 480 bytes must end in
    // a terminator, and longer data is refused, leaving out as it was.
    const Case cases[] = {
        {"unterminated short text ends with its bytes", {'a', 0, 'b', 0, 'c', 0}, 0, "abc"},
        {"odd last byte is no character", {'a', 0, 'b', 0, 'c'}, 0, "ab"},
        {"text before an early terminator", {'a', 0, 0, 0, 'z', 0}, 0, "a"},
        {"239 characters and terminator fill 480 bytes", full239, 0, std::string(239, 'a')},
        {"240 characters without terminator are refused", unterminated240, 1, "before"},
        {"more than 480 bytes are refused", tooBig, 1, "before"},
    };
    for (const auto& c : cases) {
        SetValue(registry(), kKey, u"S", REG_SZ, c.data);
        char out[kRegStringSize + 1];
        // The prefill shows whether a refused read leaves the output alone.
        std::strcpy(out, "before");
        out[kRegStringSize] = '!';  // a byte past the caller's 240 must never be touched
        EXPECT_EQ(ReadRegString(registry(), kKey, u"S", out), c.result) << c.what;
        EXPECT_EQ(std::string(out), c.text) << c.what;
        EXPECT_EQ(out[kRegStringSize], '!') << c.what;
    }
}

}  // namespace
}  // namespace ktp
