// The simulator's view of the air: inside a private network namespace the adapter is one
// end of a veth pair and the air the other. While the staged transmit test runs, what
// arrives on the air end is journalled once a second with the test's channel and rate;
// without a test nothing is. Each second also says what the channel could carry of it at the
// test's rate.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "cardsim/card_control.h"
#include "platform/net/linux/raw_udp_socket.h"
#include "support/hive_values.h"
#include "support/private_netns.h"
#include "support/registry_keys.h"
#include "support/simulated_card.h"
#include "support/staged_test.h"
#include "support/test_platform.h"
#include "support/wait_until.h"

namespace ktp {
namespace {

using namespace std::chrono_literals;

int64_t Field(const std::string& line, const std::string& name) {
    std::smatch match;
    const std::regex field("\"" + name + "\": (-?[0-9]+)");
    return std::regex_search(line, match, field) ? std::stoll(match[1]) : -1;
}

TEST(AirMonitorNetnsTest, JournalsWhatArrivesOnTheAirWhileATestRuns) {
    KTP_RUN_IN_PRIVATE_NETNS();
    std::string error;
    ASSERT_TRUE(test::MakeVethPair(&error)) << error;

    test::TestPlatform device({.seeded = true});
    test::StageTest(device.registry(), 1, 36, 12, 0, 60000);
    test::SetDword(device.registry(), test::kTcpIpKey, u"EnableDHCP", 0);
    test::SetString(device.registry(), test::kTcpIpKey, u"IPAddress", "10.0.0.255");
    test::SetString(device.registry(), test::kTcpIpKey, u"Subnetmask", "255.255.0.0");
    cardsim::CardOptions options;
    options.netdev = test::kAdapter;
    options.air = test::kPeer;
    test::SimulatedCard card(device.root(), options);
    ASSERT_EQ(card.journal().Events("driver-start").size(), 1u);

    // A known number of test datagrams from the adapter's address.
    RawUdpSocketFactory sockets;
    const auto socket = sockets.CreateUdpSocket();
    ASSERT_NE(socket, nullptr) << "no raw socket in the namespace";
    ASSERT_EQ(socket->Bind({0x0A0000FF, 0}), 0);
    const Ipv4Endpoint broadcast{kIpv4Broadcast, 0};
    const std::vector<uint8_t> payload(1472, 0xFF);
    constexpr int kSent = 300;
    for (int k = 0; k < kSent; ++k) {
        ASSERT_EQ(socket->SendTo(payload.data(), payload.size(), broadcast), 1472);
    }

    // Every one of them is counted, with its Ethernet frame's bytes, under the test.
    const auto total = [&] {
        const auto lines = card.journal().Events("air");
        return lines.empty() ? int64_t{0} : Field(lines.back(), "frames_total");
    };
    ASSERT_TRUE(test::WaitUntil([&] { return total() >= kSent; }, 5s)) << "air frames " << total();
    const std::vector<std::string> air = card.journal().Events("air");
    int64_t frames = 0;
    int64_t bytes = 0;
    for (const std::string& line : air) {
        EXPECT_NE(line.find("\"mode\": 1, \"channel\": 36, \"rate\": 12"), std::string::npos)
            << line;
        EXPECT_NE(line.find("\"air\": \"mon0\""), std::string::npos) << line;
        frames += Field(line, "frames");
        bytes += Field(line, "bytes");
    }
    EXPECT_EQ(frames, kSent) << "only the test's frames crossed the link";
    EXPECT_EQ(bytes, kSent * (14 + 20 + 8 + 1472));
    EXPECT_EQ(Field(air.back(), "bytes_total"), bytes);

    // 300 frames fit the channel at 6 Mbps (460 a second): all on the air, each holding
    // 2173.5 us of it (2072 us of frame, 101.5 us of DIFS and mean backoff).
    for (const std::string& line : air) {
        EXPECT_EQ(Field(line, "on_air"), Field(line, "frames")) << line;
        EXPECT_EQ(Field(line, "beyond_capacity"), 0) << line;
        char duty[32];
        std::snprintf(duty, sizeof duty, "\"duty_cycle\": %.4f,",
                      static_cast<double>(Field(line, "frames")) * 2173.5e-6);
        EXPECT_NE(line.find(duty), std::string::npos) << duty << " in " << line;
    }
    EXPECT_EQ(Field(air.back(), "on_air_total"), kSent);

    // A burst the channel cannot carry: in its busiest second the channel is full, 460 frames
    // on the air and the rest beyond it, and card.ctl's air says what the journal says.
    constexpr int kBurst = 3000;
    for (int k = 0; k < kBurst; ++k) {
        ASSERT_EQ(socket->SendTo(payload.data(), payload.size(), broadcast), 1472);
    }
    ASSERT_TRUE(test::WaitUntil([&] { return total() >= kSent + kBurst; }, 5s))
        << "air frames " << total();
    const std::vector<std::string> burst = card.journal().Events("air");
    int64_t beyond = 0;
    bool full = false;
    for (size_t k = air.size(); k < burst.size(); ++k) {
        EXPECT_EQ(Field(burst[k], "on_air") + Field(burst[k], "beyond_capacity"),
                  Field(burst[k], "frames"))
            << burst[k];
        beyond += Field(burst[k], "beyond_capacity");
        full = full || (Field(burst[k], "on_air") == 460 &&
                        burst[k].find("\"duty_cycle\": 0.9998,") != std::string::npos);
    }
    EXPECT_TRUE(full) << "no second filled the channel";
    EXPECT_GE(beyond, kBurst - 2 * 460);
    EXPECT_EQ(Field(burst.back(), "beyond_capacity_total"), beyond);
    EXPECT_EQ(Field(burst.back(), "on_air_total") + beyond, kSent + kBurst);
    std::string answer;
    ASSERT_TRUE(SendCardCommand(device.root(), cardsim::CardCommand::kAir, &answer, &error))
        << error;
    EXPECT_EQ(Field(answer, "frames_total"), kSent + kBurst) << answer;
    EXPECT_EQ(Field(answer, "beyond_capacity_total"), beyond) << answer;

    // Back in normal operation: the air is no longer reported.
    test::StageTest(device.registry(), 0, 36, 12, 0, 60000);
    card.PowerCycle();
    std::this_thread::sleep_for(1200ms);  // any report already on its way is written
    const size_t reports = card.journal().Events("air").size();
    std::this_thread::sleep_for(2200ms);
    EXPECT_EQ(card.journal().Events("air").size(), reports) << "air reported without a test";
}

}  // namespace
}  // namespace ktp
