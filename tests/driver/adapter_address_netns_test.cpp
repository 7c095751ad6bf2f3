// GetAdapterIpv4 on real interfaces: inside a private network namespace, a veth end named
// like the radio's adapter plays the card's adapter for a ktp-card process, which gives it
// the static test address only when its driver restarts.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "driver/adapter_address.h"
#include "driver/adapter_status_query.h"
#include "platform/net/linux_adapters.h"
#include "run_program.h"
#include "support/hive_values.h"
#include "support/registry_keys.h"
#include "support/test_platform.h"

extern char** environ;

namespace ktp {
namespace {

using test::SetDword;
using test::SetString;
using namespace std::chrono_literals;

constexpr char kInnerVariable[] = "KTP_DRIVER_NETNS_INNER";
constexpr char kAdapter[] = "NRXQB7TX1";

// ktp-card run in the background, stopped with SIGTERM at the end of the test.
class CardProcess {
  public:
    CardProcess(const std::filesystem::path& root, const std::string& netdev) {
        journal_ = root / "journal.jsonl";
        std::vector<std::string> args = {KTP_CARD_BINARY, "run",      "--root",
                                         root.string(),   "--netdev", netdev};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, journal_.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = 0;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~CardProcess() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    // Waits until the driver's device socket is served.
    bool WaitServing(const std::filesystem::path& root) {
        for (auto waited = 0ms; waited < 10s; waited += 20ms) {
            if (std::filesystem::exists(root / "dev" / "SSI1")) return true;
            if (pid_ <= 0 || waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = 0;
                return false;
            }
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }
    std::string Journal() const {
        std::ifstream in(journal_);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

  private:
    pid_t pid_ = 0;
    std::filesystem::path journal_;
};

std::array<uint8_t, 4> Lookup(Platform& platform, int* result) {
    std::array<uint8_t, 4> out = {0xEE, 0xEE, 0xEE, 0xEE};
    *result = GetAdapterIpv4(platform, out.data());
    return out;
}

// The part that runs inside the namespace.
void FindsTheAddressAppliedAtThePowerCycle() {
    const test::ProgramResult link = test::RunProgram(
        {"ip", "link", "add", kAdapter, "type", "veth", "peer", "name", "ktppeer0"});
    ASSERT_EQ(link.exitCode, 0) << link.Both();

    LinuxAdapterList adapters;
    test::TestPlatform device({.adapters = &adapters});
    SetString(device.registry(), test::kSupplicantKey, u"Driver", "NRXQB7TX");
    SetDword(device.registry(), test::kTcpIpKey, u"EnableDHCP", 1);
    CardProcess card(device.root(), kAdapter);
    ASSERT_TRUE(card.WaitServing(device.root())) << card.Journal();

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
    EXPECT_EQ(address, (std::array<uint8_t, 4>{10, 0, 0, 255})) << card.Journal();

    // The status query reports it too: the driver runs normally (associated), so the
    // address comes from the adapter list.
    AdapterStatus status;
    ASSERT_EQ(QueryAdapterStatus(device.platform(), &status), 0);
    EXPECT_NE(status.CardState(), 0u);
    EXPECT_EQ(std::vector<uint8_t>(status.IpAddress(), status.IpAddress() + 4),
              (std::vector<uint8_t>{10, 0, 0, 255}));
}

TEST(AdapterAddressNetns, FindsTheAddressAppliedAtThePowerCycle) {
    if (std::getenv(kInnerVariable) != nullptr) {
        FindsTheAddressAppliedAtThePowerCycle();
        return;
    }
    const test::ProgramResult probe = test::RunProgram({"unshare", "-rn", "true"});
    if (probe.exitCode != 0) {
        GTEST_SKIP() << "cannot create a private network namespace (unshare -rn): " << probe.Both();
    }
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const test::ProgramResult inner = test::RunProgram(
        {"unshare", "-rn", self, "--gtest_filter=AdapterAddressNetns.*", "--gtest_brief=1"},
        {std::string(kInnerVariable) + "=1"});
    EXPECT_EQ(inner.exitCode, 0) << "inside the namespace:\n" << inner.Both();
}

}  // namespace
}  // namespace ktp
