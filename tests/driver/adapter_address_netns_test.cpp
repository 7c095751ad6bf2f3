// GetAdapterIpv4 on real interfaces: inside a private network namespace, a veth end named
// like the radio's adapter plays the card's adapter for a ktp-card process, which gives it
// the static test address only when its driver restarts.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "driver/adapter_address.h"
#include "driver/adapter_status_query.h"
#include "platform/net/linux/linux_adapters.h"
#include "support/card_process.h"
#include "support/hive_values.h"
#include "support/private_netns.h"
#include "support/registry_keys.h"
#include "support/run_program.h"
#include "support/test_platform.h"

namespace ktp {
namespace {

using test::SetDword;
using test::SetString;

std::array<uint8_t, 4> Lookup(Platform& platform, int* result) {
    std::array<uint8_t, 4> out = {0xEE, 0xEE, 0xEE, 0xEE};
    *result = GetAdapterIpv4(platform, out.data());
    return out;
}

TEST(AdapterAddressNetns, FindsTheAddressAppliedAtThePowerCycle) {
    KTP_RUN_IN_PRIVATE_NETNS();
    const test::ProgramResult link = test::RunProgram(
        {"ip", "link", "add", test::kAdapter, "type", "veth", "peer", "name", "ktppeer0"});
    ASSERT_EQ(link.exitCode, 0) << link.Both();

    LinuxAdapterList adapters;
    test::TestPlatform device({.adapters = &adapters});
    SetString(device.registry(), test::kSupplicantKey, u"Driver", "NRXQB7TX");
    SetDword(device.registry(), test::kTcpIpKey, u"EnableDHCP", 1);
    test::CardProcess card(KTP_CARD_BINARY, device.root(), {"--netdev", test::kAdapter});
    ASSERT_TRUE(card.WaitServing()) << card.Output();

    // The workflow writes the static test address; the running driver does not apply it.
    SetDword(device.registry(), test::kTcpIpKey, u"EnableDHCP", 0);
    SetString(device.registry(), test::kTcpIpKey, u"IPAddress", "10.0.0.255");
    SetString(device.registry(), test::kTcpIpKey, u"Subnetmask", "255.255.0.0");
    int result = 0;
    std::array<uint8_t, 4> address = Lookup(device.platform(), &result);
    EXPECT_EQ(result, 1) << "the adapter is listed, without an address";
    EXPECT_EQ(address, (std::array<uint8_t, 4>{0, 0, 0, 0}));

    const test::ProgramResult cycle =
        test::RunProgram({KTP_CARD_BINARY, "power-cycle", "--root", device.root().string()});
    ASSERT_EQ(cycle.exitCode, 0) << cycle.Both();
    address = Lookup(device.platform(), &result);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(address, (std::array<uint8_t, 4>{10, 0, 0, 255})) << card.Output();

    // The status query reports it too: the driver runs normally (associated), so the
    // address comes from the adapter list.
    AdapterStatus status;
    ASSERT_EQ(QueryAdapterStatus(device.platform(), &status), 0);
    EXPECT_NE(status.CardState(), 0u);
    EXPECT_EQ(std::vector<uint8_t>(status.IpAddress(), status.IpAddress() + 4),
              (std::vector<uint8_t>{10, 0, 0, 255}));
}

}  // namespace
}  // namespace ktp
