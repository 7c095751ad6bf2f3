// The air interface's receive counters, read from the kernel's table of interfaces.
#include "cardsim/air_counters.h"

#include <gtest/gtest.h>

namespace ktp::cardsim {
namespace {

constexpr char kProcNetDev[] =
    "Inter-|   Receive                                                |  Transmit\n"
    " face |bytes    packets errs drop fifo frame compressed multicast|bytes    packets\n"
    "    lo:       0       0    0    0    0     0          0         0        0       0\n"
    "NRXQB7TX1:  4096   3    0    0    0     0          0         0 18446744073709551615 99\n"
    "  mon0: 18446744073709551615 4294967296 0 0 0 0 0 0 42 1\n"
    "mon00: 7 7 0 0 0 0 0 0 0 0\n";

TEST(AirCountersTest, ReadsTheReceiveColumnsOfTheNamedInterfaceOnly) {
    const struct {
        const char* name;
        std::optional<AirCounters> counters;
    } cases[] = {
        // Full 64-bit counters; the transmit columns are not taken for receive ones.
        {"mon0", AirCounters{4294967296u, 18446744073709551615u}},
        {"NRXQB7TX1", AirCounters{3, 4096}},
        {"lo", AirCounters{0, 0}},
        // A name that only begins another interface's, or is missing, matches nothing.
        {"mon", std::nullopt},
        {"eth0", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto counters = ParseReceiveCounters(kProcNetDev, c.name);
        ASSERT_EQ(counters.has_value(), c.counters.has_value()) << c.name;
        if (!counters) continue;
        EXPECT_EQ(counters->frames, c.counters->frames) << c.name;
        EXPECT_EQ(counters->bytes, c.counters->bytes) << c.name;
    }
    EXPECT_FALSE(ParseReceiveCounters("  mon0: garbage\n", "mon0"));
    EXPECT_FALSE(ParseReceiveCounters("", "mon0"));
}

}  // namespace
}  // namespace ktp::cardsim
