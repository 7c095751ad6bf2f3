// What only the Unix-socket channel has: socket files left behind and listeners that never
// greet. The behaviour every channel shares is in device_channel_test.cpp.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

#include "platform/device/channel_stream_devices.h"
#include "platform/device/device_test_server.h"
#include "platform/device/linux/unix_socket.h"
#include "support/virtual_clock.h"

namespace ktp {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::Echo;
using test::kNoHang;
using test::kTimeout;

// Each test gets a fresh device root and virtual clock, and devices that open names under
// root_.dev() with kTimeout; members initialise in declaration order, so devices_ must stay after
// root_ and clock_.
class UnixSocketDeviceTest : public ::testing::Test {
  protected:
    test::DeviceRoot root_;
    test::VirtualClock clock_;
    ChannelStreamDevices devices_{root_.dev(), clock_, kTimeout};
};

TEST_F(UnixSocketDeviceTest, OpenFailsOnAStaleSocketFile) {
    // A socket file left behind by a server that died: nobody listens.
    {
        UniqueFd stale(::socket(AF_UNIX, SOCK_SEQPACKET, 0));
        sockaddr_un address;
        socklen_t length = 0;
        ASSERT_TRUE(MakeUnixAddress(root_.ssi1(), &address, &length));
        ASSERT_EQ(::bind(stale.get(), reinterpret_cast<sockaddr*>(&address), length), 0);
    }
    EXPECT_EQ(devices_.CreateFileW(u"SSI1:"), INVALID_HANDLE_VALUE) << "stale socket file";
    // The virtual clock records each sleep: an empty list shows the open gave up at once rather
    // than retrying until kTimeout.
    EXPECT_TRUE(clock_.Sleeps().empty()) << "a device that is not there is not waited for";
}

TEST_F(UnixSocketDeviceTest, OpenFailsWhenTheListenerNeverGreets) {
    UniqueFd mute(::socket(AF_UNIX, SOCK_SEQPACKET, 0));
    sockaddr_un address;
    socklen_t length = 0;
    ASSERT_TRUE(MakeUnixAddress(root_.ssi1(), &address, &length));
    ASSERT_EQ(::bind(mute.get(), reinterpret_cast<sockaddr*>(&address), length), 0);
    // With a backlog of 4 the client's connect succeeds, so the failure must come from the
    // greeting never arriving.
    ASSERT_EQ(::listen(mute.get(), 4), 0);  // connections queue, nobody accepts

    // Real time on the steady clock, so a blocking wait for the greeting shows as a hang.
    const auto start = Clock::now();
    EXPECT_EQ(devices_.CreateFileW(u"SSI1:"), INVALID_HANDLE_VALUE);
    EXPECT_LT(Clock::now() - start, kNoHang);
}

TEST(DeviceServerTest, ReplacesAStaleSocketButNotALiveOneOrAFile) {
    test::DeviceRoot root;
    {
        // Left behind by a server that died without cleaning up.
        UniqueFd stale(::socket(AF_UNIX, SOCK_SEQPACKET, 0));
        sockaddr_un address;
        socklen_t length = 0;
        ASSERT_TRUE(MakeUnixAddress(root.ssi1(), &address, &length));
        ASSERT_EQ(::bind(stale.get(), reinterpret_cast<sockaddr*>(&address), length), 0);
    }
    std::string error;
    // The stale file from the block above must not stop this first server from starting.
    DeviceServer first(root.ssi1(), Echo);
    ASSERT_TRUE(first.Start(&error)) << error;

    DeviceServer second(root.ssi1(), Echo);
    // The path now belongs to a live listener, so the second server must refuse it.
    EXPECT_FALSE(second.Start(&error));
    EXPECT_NE(error.find("already being served"), std::string::npos) << error;
    EXPECT_TRUE(std::filesystem::exists(root.ssi1())) << "the live server keeps its socket";

    first.Stop();
    EXPECT_FALSE(std::filesystem::exists(root.ssi1())) << "Stop removes the socket";

    // A regular file at the socket path: Start must fail and leave it in place.
    std::ofstream(root.dev() / "plain") << "not a socket";
    DeviceServer onFile(root.dev() / "plain", Echo);
    EXPECT_FALSE(onFile.Start(&error));
    EXPECT_TRUE(std::filesystem::exists(root.dev() / "plain"));
}

}  // namespace
}  // namespace ktp
