/*
 * Checks dotted-text conversion to four bytes, a case-insensitive prefix test of adapter name
 * against driver name, the driver name read from the supplicant key with NRX as fallback, and
 * GetAdapterIpv4, whose cases follow the same rules. Each GetAdapterIpv4 case builds a fresh
 * TestPlatform, optionally stores Driver, scripts the adapter list, and expects either the first
 * matching adapter's address with result 1, or result 0 with the output left at its 0xEE fill.
 */
#include "driver/adapter_address.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "driver/supplicant_driver_name.h"
#include "support/hive_values.h"
#include "support/registry_keys.h"
#include "support/test_platform.h"

namespace ktp {
namespace {

using test::SetString;

TEST(ConvertAddressText, DottedTextToBytes) {
    struct Case {
        std::string text;
        std::array<uint8_t, 4> bytes;
    };
    // Each dot-separated part is read as a decimal number and only its low eight bits are kept;
    // parts that are missing or empty count as 0, so "..5" gives 0, 0, 5, 0.
    const Case cases[] = {
        {"192.168.1.20", {0xC0, 0xA8, 0x01, 0x14}},
        {"10.0.0.255", {10, 0, 0, 255}},
        {"0.0.0.0", {0, 0, 0, 0}},
        {"1.2.3.4.5.6", {1, 2, 3, 4}},  // text after the fourth part is ignored
        {"256.257.0.1", {0, 1, 0, 1}},  // low eight bits of each part
        {"10.1", {10, 1, 0, 0}},        // short text: missing parts are 0
        {"", {0, 0, 0, 0}},             // no address
        {"7.", {7, 0, 0, 0}},
        {"..5", {0, 0, 5, 0}},
        {"1a.0.0.0", {59, 0, 0, 0}},  // not validated: ('a' - '0') = 49, 10 + 49
    };
    for (const Case& c : cases) {
        // The 0xEE fill shows every byte is written, even for empty text.
        std::array<uint8_t, 4> out = {0xEE, 0xEE, 0xEE, 0xEE};
        ConvertAddressText(c.text, out.data());
        EXPECT_EQ(out, c.bytes) << '"' << c.text << '"';
    }
}

TEST(ConvertAddressText, StopsAtTheEndOfAViewThatIsNotTerminated) {
    const std::string backing = "10.0.0.255";
    std::array<uint8_t, 4> out{};
    // The view ends at "10.0.0" while the backing string goes on, so reading past the view would
    // put 255 in the last byte.
    ConvertAddressText(std::string_view(backing).substr(0, 6), out.data());  // "10.0.0"
    EXPECT_EQ(out, (std::array<uint8_t, 4>{10, 0, 0, 0}));
}

TEST(AdapterNameMatches, PrefixIgnoringCase) {
    struct Case {
        const char* adapter;
        const char* driver;
        bool matches;
    };
    // The adapter name must begin with the whole driver name, letters compared without case: NRX
    // is too short for NRXQB7TX, and XNRX1 fails because the match must start at the first
    // character.
    const Case cases[] = {
        {"NRXQB7TX1", "NRXQB7TX", true}, {"NRXQB7TX", "NRXQB7TX", true},
        {"nrxqb7tx1", "NRXQB7TX", true}, {"NRX1", "nrx", true},
        {"NRX", "NRXQB7TX", false},      {"eth0", "NRX", false},
        {"XNRX1", "NRX", false},         {"", "NRX", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AdapterNameMatches(c.adapter, c.driver), c.matches)
            << c.adapter << " / " << c.driver;
    }
}

TEST(GetSupplicantDriverName, StoredNameElseNrx) {
    struct Case {
        std::optional<std::string> stored;
        std::string name;
    };
    // Names shorter than two characters, stored or not, fall back to NRX.
    const Case cases[] = {
        {std::nullopt, "NRX"},
        {"", "NRX"},
        {"Q", "NRX"},  // a single character is no name
        {"QB", "QB"},
        {"NRXQB7TX", "NRXQB7TX"},
        {std::string(230, 'D'), std::string(199, 'D')},  // cut to its field, terminated
    };
    for (const Case& c : cases) {
        test::TestPlatform device;
        if (c.stored) SetString(device.registry(), test::kSupplicantKey, u"Driver", *c.stored);
        // Extra room past the field with a '#' fill catches writes beyond
        // kSupplicantDriverNameSize.
        char name[kSupplicantDriverNameSize + 8];
        std::fill(std::begin(name), std::end(name), '#');
        GetSupplicantDriverName(device.platform(), name);
        EXPECT_EQ(std::string(name), c.name) << (c.stored ? *c.stored : "(missing)");
        EXPECT_EQ(name[kSupplicantDriverNameSize], '#') << "wrote past the name's field";
    }
}

// Which adapter gives the address: the first whose name begins with the driver name.
TEST(GetAdapterIpv4, FirstMatchingAdapterInListOrder) {
    struct Case {
        const char* label;
        std::optional<std::string> driver;
        std::vector<AdapterInfo> adapters;
        int result;
        std::array<uint8_t, 4> bytes;  // 0xEE where the output stays untouched
    };
    const Case cases[] = {
        {"first of two matches wins",
         "NRXQB7TX",
         {{"lo", "127.0.0.1"}, {"NRXQB7TX1", "10.0.0.255"}, {"NRXQB7TX2", "10.0.0.7"}},
         1,
         {10, 0, 0, 255}},
        {"case is ignored", "NRXQB7TX", {{"nrxqb7tx1", "192.168.1.20"}}, 1, {192, 168, 1, 20}},
        {"no match",
         "NRXQB7TX",
         {{"eth0", "10.1.1.1"}, {"NRX1", "10.2.2.2"}},
         0,
         {0xEE, 0xEE, 0xEE, 0xEE}},
        {"missing Driver means NRX",
         std::nullopt,
         {{"eth0", "1.1.1.1"}, {"NRX1", "10.2.2.2"}},
         1,
         {10, 2, 2, 2}},
        {"one-character Driver means NRX",
         "e",
         {{"eth0", "1.1.1.1"}, {"NRX1", "10.2.2.2"}},
         1,
         {10, 2, 2, 2}},
        {"adapter without an address reads 0.0.0.0",
         "NRXQB7TX",
         {{"NRXQB7TX1", ""}},
         1,
         {0, 0, 0, 0}},
        {"short address text", "NRXQB7TX", {{"NRXQB7TX1", "10.3"}}, 1, {10, 3, 0, 0}},
        {"empty list", "NRXQB7TX", {}, 0, {0xEE, 0xEE, 0xEE, 0xEE}},
    };
    for (const Case& c : cases) {
        test::TestPlatform device;
        if (c.driver) SetString(device.registry(), test::kSupplicantKey, u"Driver", *c.driver);
        // The scripted entries are searched in the order given.
        device.scriptedAdapters().entries = c.adapters;
        std::array<uint8_t, 4> out = {0xEE, 0xEE, 0xEE, 0xEE};
        EXPECT_EQ(GetAdapterIpv4(device.platform(), out.data()), c.result) << c.label;
        EXPECT_EQ(out, c.bytes) << c.label;
    }
}

TEST(GetAdapterIpv4, LongListIsSearchedToTheEnd) {
    // Far more adapters than a fixed-size buffer of the handheld's list would ever hold.
    test::TestPlatform device;
    SetString(device.registry(), test::kSupplicantKey, u"Driver", "NRXQB7TX");
    // 500 non-matching names come first, each longer than the driver name, so the only match is
    // the last entry.
    for (int i = 0; i < 500; ++i) {
        device.scriptedAdapters().entries.push_back(
            {"veth-with-a-long-interface-name-" + std::to_string(i), "172.16.0.1"});
    }
    device.scriptedAdapters().entries.push_back({"NRXQB7TX1", "10.0.0.255"});
    std::array<uint8_t, 4> out{};
    EXPECT_EQ(GetAdapterIpv4(device.platform(), out.data()), 1);
    EXPECT_EQ(out, (std::array<uint8_t, 4>{10, 0, 0, 255}));
}

TEST(GetAdapterIpv4, UnreadableListLeavesOutputUntouched) {
    test::TestPlatform device;
    device.scriptedAdapters().entries = {{"NRX1", "10.0.0.1"}};
    // A failing list call makes the lookup return 0 even though the scripted list holds a match,
    // and the output keeps its prior bytes.
    device.scriptedAdapters().result = static_cast<DWORD>(ERROR_GEN_FAILURE);
    std::array<uint8_t, 4> out = {1, 2, 3, 4};
    EXPECT_EQ(GetAdapterIpv4(device.platform(), out.data()), 0);
    EXPECT_EQ(out, (std::array<uint8_t, 4>{1, 2, 3, 4}));
}

}  // namespace
}  // namespace ktp
