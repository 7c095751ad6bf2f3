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
    // Paced as the channel can carry them (10 frames each 50 ms, 23 fit at 6 Mbps): the
    // card's transmitter sends every one and drops none.
    for (int k = 0; k < kSent; ++k) {
        ASSERT_EQ(socket->SendTo(payload.data(), payload.size(), broadcast), 1472);
        if (k % 10 == 9) std::this_thread::sleep_for(50ms);
    }
    const auto total = [&](const char* name) {
        const auto lines = card.journal().Events("air");
        return lines.empty() ? int64_t{0} : Field(lines.back(), name);
    };
    ASSERT_TRUE(test::WaitUntil([&] { return total("sent_total") >= kSent; }, 5s))
        << "air frames sent " << total("sent_total");
    const std::vector<std::string> air = card.journal().Events("air");
    int64_t arrived = 0;
    for (const std::string& line : air) {
        EXPECT_NE(line.find("\"mode\": 1, \"channel\": 36, \"rate\": 12"), std::string::npos)
            << line;
        EXPECT_NE(line.find("\"air\": \"mon0\""), std::string::npos) << line;
        arrived += Field(line, "arrived");
    }
    EXPECT_EQ(arrived, kSent) << "only the test's frames crossed the link";
    EXPECT_EQ(Field(air.back(), "arrived_total"), kSent);
    EXPECT_EQ(Field(air.back(), "dropped_total"), 0);
    // Never waiting for the channel, each frame held it 2072 us of the 2173.5 us it took with
    // the gaps before it: the duty cycle of the time the transmitter sent.
    EXPECT_NE(air.back().find("\"duty_cycle_total\": 0.9533,"), std::string::npos) << air.back();

    // A burst the channel cannot carry: the ring fills and the rest is dropped; what arrived
    // was sent, dropped, or still waits in the ring. card.ctl's air says what the journal says.
    constexpr int kBurst = 3000;
    for (int k = 0; k < kBurst; ++k) {
        ASSERT_EQ(socket->SendTo(payload.data(), payload.size(), broadcast), 1472);
    }
    ASSERT_TRUE(test::WaitUntil(
        [&] { return total("arrived_total") >= kSent + kBurst && total("dropped") == 0; }, 5s))
        << "air frames " << total("arrived_total");
    const int64_t sent = total("sent_total");
    const int64_t dropped = total("dropped_total");
    EXPECT_GE(dropped, kBurst - 64 - 2 * 460) << "the ring held more than its 64 frames";
    EXPECT_LE(kSent + kBurst - sent - dropped, 64);
    EXPECT_GE(kSent + kBurst - sent - dropped, 0);
    std::string answer;
    ASSERT_TRUE(SendCardCommand(device.root(), cardsim::CardCommand::kAir, &answer, &error))
        << error;
    EXPECT_EQ(Field(answer, "arrived_total"), kSent + kBurst) << answer;
    EXPECT_GE(Field(answer, "dropped_total"), dropped) << answer;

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
