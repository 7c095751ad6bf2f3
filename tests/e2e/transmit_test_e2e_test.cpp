// The typical transmit test from end to end, on the real clock and the production
// stand-ins, in a private network namespace: `ktp-card` plays a type 1 card whose adapter
// is one end of a veth pair, the dialog is driven by script, the power cycle is done with
// `ktp-card power-cycle` while the dialog polls, and the flood is captured on the other end.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/app.h"
#include "app/dialog/dialog_template.h"
#include "platform/host_platform/host_platform.h"
#include "record/record_file.h"
#include "support/card_process.h"
#include "support/hive_values.h"
#include "support/journal_log.h"
#include "support/packet_capture.h"
#include "support/private_netns.h"
#include "support/registry_keys.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "traffic/tx_generator.h"
#include "ui/scripted_window_system.h"

namespace ktp {
namespace {

using namespace std::chrono_literals;
using test::Dword;
using test::kGlobalConfigKey;
using test::kTcpIpKey;

// The simulator's journal lines of one event.
std::vector<std::string> JournalEvents(const test::CardProcess& card, const std::string& event) {
    return test::EventLines(card.Journal(), event);
}

// Runs the Tx test on channel 36 at 6 Mbps with no timeout and lets a second thread power-cycle
// the card once asked. It counts the flood on the peer, exits with IDOK, then checks the journal
// and registry for test mode being entered and left.
TEST(TransmitTestE2E, TxOnChannel36FloodsTheAirUntilExit) {
    KTP_RUN_IN_PRIVATE_NETNS();
    std::string error;
    ASSERT_TRUE(test::MakeVethPair(&error)) << error;
    test::PacketCapture air(test::kPeer);
    ASSERT_TRUE(air.ok());

    test::TempDir dir;
    const std::filesystem::path root = dir.path() / "root";
    auto handheld = HostPlatform::Open(root, RootUse::kExclusive, &error);
    ASSERT_TRUE(handheld) << error;
    Platform& platform = handheld->platform();

    // The simulator shares the platform's root, so the later power-cycle run with --root reaches
    // this same card.
    test::CardProcess card(KTP_CARD_PROGRAM, root,
                           {"--card-type", "1", "--netdev", test::kAdapter});
    ASSERT_TRUE(card.WaitServing()) << "the simulator did not come up\n" << card.Output();

    ScriptedWindowSystem windows;
    TestRecordFile records(TestRecordPath(root));
    TestApp app(platform, windows, records);

    // The technician power-cycles a little after being asked, while the dialog polls.
    std::thread technician;
    // Read when the power-cycle prompt appears, after the commit and before the cycle, and
    // compared at the end with the values left after exit.
    std::optional<uint32_t> stagedMode, staticDhcp;
    windows.OnMessageBox([&](const UiEvent& box) {
        if (box.text != u"Click Ok to continue once the power cycle is complete") return;
        stagedMode = Dword(platform.registry, kGlobalConfigKey, u"FCCtest");
        staticDhcp = Dword(platform.registry, kTcpIpKey, u"EnableDHCP");
        technician = std::thread([&] {
            std::this_thread::sleep_for(1200ms);
            const test::ProgramResult cycle =
                test::RunProgram({KTP_CARD_PROGRAM, "power-cycle", "--root", root.string()});
            // EXPECT rather than ASSERT, because a fatal assertion here would only leave this
            // thread's lambda.
            EXPECT_EQ(cycle.exitCode, 0) << cycle.Both();
        });
    });

    // UdpBroadcastFault returns the empty string when a frame passes its check against this
    // payload and the adapter's MAC.
    const std::vector<uint8_t> payload(TxGenerator::kDatagramSize, 0xFF);
    const test::MacAddress adapterMac = test::InterfaceMac(test::kAdapter);
    size_t framesDuringTest = 0;
    windows.Play({UserAction::Select(IDC_TEST, u"Tx"), UserAction::Select(IDC_CHANNEL, u"36"),
                  UserAction::Select(IDC_RATE, u"6 Mbps"),
                  UserAction::Select(IDC_TX_TIMEOUT, u"None"), UserAction::Click(IDC_COMMIT),
                  UserAction::Call([&](Dialog&) {
                      // Joining first means the power cycle has finished before counting starts;
                      // the thread is then no longer joinable, so the later join runs only if this
                      // action never did.
                      technician.join();
                      air.Drain();
                      // The loop also stops after 3 s without a frame, or on a bad frame, whose
                      // ASSERT leaves only this lambda; either way the count stays below 1000 and
                      // the check further down fails.
                      while (framesDuringTest < 1000) {
                          const auto frame = air.Next(3s);
                          if (!frame) break;
                          ASSERT_EQ(test::UdpBroadcastFault(*frame, payload, adapterMac), "")
                              << "frame " << framesDuringTest;
                          ++framesDuringTest;
                      }
                  }),
                  UserAction::Click(IDOK)});
    // The whole script plays out inside InitInstance, which must return FALSE after IDOK closes
    // the dialog.
    EXPECT_EQ(app.InitInstance(), FALSE);
    EXPECT_EQ(windows.ScriptError(), "");
    // A std::thread that is still joinable when destroyed calls std::terminate.
    if (technician.joinable()) technician.join();
    // Sampled right after exit, before the journal and registry checks; its result is asserted
    // further down.
    const bool floodStopped = air.FallsQuiet(300ms);

    EXPECT_EQ(stagedMode, 1u);
    EXPECT_EQ(staticDhcp, 0u);
    const auto starts = JournalEvents(card, "driver-start");
    // starts[1] is the start after the power cycle, in test mode: mode 1, channel 36, and the 6
    // Mbps selection appearing as rate 12.
    ASSERT_EQ(starts.size(), 2u) << "launch and one power cycle";
    EXPECT_NE(starts[1].find("\"card_state\": 4, \"mode\": 1, \"channel\": 36, \"rate\": 12"),
              std::string::npos)
        << starts[1];
    EXPECT_NE(starts[1].find("\"address\": \"10.0.0.255/16\""), std::string::npos) << starts[1];
    EXPECT_EQ(framesDuringTest, 1000u) << "the flood did not reach the air";
    EXPECT_TRUE(floodStopped) << "datagrams after Exit";

    // The last test command the card journaled keeps channel 36 and rate 12 but has mode 0.
    const auto commands = JournalEvents(card, "test-command");
    ASSERT_FALSE(commands.empty());
    EXPECT_NE(commands.back().find("\"mode\": 0, \"channel\": 36, \"rate\": 12"), std::string::npos)
        << commands.back();
    // After exit the values read at the prompt are reversed: EnableDHCP is back to 1 and FCCtest
    // to 0.
    EXPECT_EQ(Dword(platform.registry, kTcpIpKey, u"EnableDHCP"), 1u);
    EXPECT_EQ(Dword(platform.registry, kGlobalConfigKey, u"FCCtest"), 0u);
    EXPECT_EQ(windows.MessageBoxes().back(),
              UiEvent::MessageBox(u"Power cycle then reset unit to fully get out of test mode",
                                  MB_OK | MB_ICONINFORMATION));

    EXPECT_EQ(card.Stop(), 0);
}

}  // namespace
}  // namespace ktp
