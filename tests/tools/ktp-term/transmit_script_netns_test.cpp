// The typical transmit test as a lab script, end to end: card type 1, "Tx", channel 36,
// "6 Mbps", no time-out, the power cycle done by the script, the flood on the wire while
// the script pauses, then Exit. The simulated adapter is one end of a veth pair in a
// private network namespace; the other end hears the flood.
#include <gtest/gtest.h>

#include <thread>

#include "support/hive_values.h"
#include "support/packet_capture.h"
#include "support/private_netns.h"
#include "support/registry_keys.h"
#include "term_rig.h"

namespace ktp {
namespace {

using namespace std::chrono_literals;
using test::Contains;

TEST(TransmitScriptNetnsTest, StagesPowerCyclesFloodsAndExitsBackToDhcp) {
    KTP_RUN_IN_PRIVATE_NETNS();
    std::string error;
    ASSERT_TRUE(test::MakeVethPair(&error)) << error;
    test::PacketCapture capture(test::kPeer);
    ASSERT_TRUE(capture.ok());

    cardsim::CardOptions card;
    card.cardType = 1;
    card.netdev = test::kAdapter;
    test::TermRig rig(card);
    test::ProgramResult run;
    std::thread script([&] {
        run = rig.RunScript(
            "select Test Tx\n"
            "select Channel 36\n"
            "select \"Connection Rate\" \"6 Mbps\"\n"
            "select \"Tx Timeout\" None\n"
            "auto-power-cycle\n"
            "commit\n"
            "pause 2\n"
            "exit\n");
    });

    // The flood, once the driver came up in test mode and the generator started.
    const std::vector<uint8_t> payload(1472, 0xFF);
    const test::MacAddress adapterMac = test::InterfaceMac(test::kAdapter);
    size_t frames = 0;
    std::string fault;
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (frames < 200 && fault.empty() && std::chrono::steady_clock::now() < deadline) {
        const auto frame = capture.Next(1s);
        if (!frame) continue;
        // Only the test datagrams count; the wire may carry others before them.
        if (frame->size() == 14 + 20 + 8 + payload.size()) {
            fault = test::UdpBroadcastFault(*frame, payload, adapterMac);
            ++frames;
        }
    }
    script.join();
    EXPECT_EQ(fault, "") << "frame " << frames;
    EXPECT_EQ(frames, 200u) << "no flood on the wire";

    EXPECT_EQ(run.exitCode, 0) << run.Both();
    EXPECT_TRUE(Contains(run.out,
                         "[info] Power Cycle Device to put into test mode and keep this program "
                         "running\n[power-cycle] "))
        << run.out;
    EXPECT_TRUE(Contains(run.out, "[info] Click Ok to continue once the power cycle is complete"));
    EXPECT_FALSE(Contains(run.out, "[error]")) << run.out;

    // The driver came up in the staged test, and Exit switched it off.
    const std::vector<std::string> starts = rig.journal().Events("driver-start");
    ASSERT_EQ(starts.size(), 2u) << "one power cycle";
    EXPECT_TRUE(
        Contains(starts[1], "\"card_state\": 4, \"mode\": 1, \"channel\": 36, \"rate\": 12"))
        << starts[1];
    EXPECT_TRUE(Contains(starts[1], "\"address\": \"10.0.0.255/16\"")) << starts[1];
    const std::vector<std::string> commands = rig.journal().Events("test-command");
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_TRUE(Contains(commands[0], "\"mode\": 0, \"channel\": 36, \"rate\": 12")) << commands[0];

    EXPECT_EQ(test::Dword(rig.registry(), test::kTcpIpKey, u"EnableDHCP"), 1u);
    EXPECT_EQ(test::Dword(rig.registry(), test::kGlobalConfigKey, u"FCCtest"), 0u);
}

}  // namespace
}  // namespace ktp
