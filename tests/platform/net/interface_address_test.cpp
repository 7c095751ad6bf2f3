#include "platform/net/interface_address.h"

#include <gtest/gtest.h>

namespace ktp {
namespace {

TEST(InterfaceAddressTest, ParsesAddressAndContiguousMask) {
    struct Case {
        const char* address;
        const char* mask;
        const char* expected;  // null: refused
    };
    const Case cases[] = {
        {"10.0.0.255", "255.255.0.0", "10.0.0.255/16"},
        {"192.168.1.20", "255.255.255.255", "192.168.1.20/32"},
        {"172.16.5.4", "255.240.0.0", "172.16.5.4/12"},
        {"10.0.0.255", "255.0.255.0", nullptr},  // ones not contiguous
        {"10.0.0", "255.255.0.0", nullptr},
        {"10.0.0.255", "", nullptr},
        {"0.0.0.0", "0.0.0.0", nullptr},  // what a DHCP adapter keeps stored
        {"", "", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.address) + " " + c.mask);
        const auto prefix = ParseAddressAndMask(c.address, c.mask);
        if (c.expected == nullptr) {
            EXPECT_FALSE(prefix.has_value());
        } else {
            ASSERT_TRUE(prefix.has_value());
            EXPECT_EQ(FormatPrefix(*prefix), c.expected);
        }
    }
}

TEST(InterfaceAddressTest, MissingInterfaceIsReportedNotFatal) {
    InterfaceAddress adapter("ktpnosuchif0");
    std::string error;
    EXPECT_FALSE(adapter.SetStatic(*ParseAddressAndMask("10.0.0.255", "255.255.0.0"), &error));
    EXPECT_NE(error.find("ktpnosuchif0"), std::string::npos) << error;
    EXPECT_FALSE(adapter.applied().has_value());
    EXPECT_FALSE(adapter.HardwareAddress().has_value());
    EXPECT_TRUE(adapter.RemoveStatic(std::nullopt, &error)) << "nothing to remove";
}

}  // namespace
}  // namespace ktp
