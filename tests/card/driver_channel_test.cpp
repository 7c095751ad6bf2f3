// DriverChannel over the real device channel (a Unix socket, or a named pipe on Windows).
#include "card/driver_channel.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "base/bytes.h"
#include "card/control_codes.h"
#include "platform/device/channel_stream_devices.h"
#include "platform/device/device_test_server.h"
#include "support/virtual_clock.h"

namespace ktp {
namespace {

using namespace std::chrono_literals;

// Members are initialised in declaration order, so devices_ must stay after root_ and clock_,
// whose device directory and clock it takes, and channel_ after devices_. Each test gets a fresh
// root, so no served device outlives its test.
class DriverChannelSocketTest : public ::testing::Test {
  protected:
    test::DeviceRoot root_;
    test::VirtualClock clock_;
    ChannelStreamDevices devices_{root_.dev(), clock_, 300ms};
    DriverChannel channel_{devices_};
};

TEST_F(DriverChannelSocketTest, SendsFromOffsetFourWithMarkerAndTakesTheReply) {
    std::vector<DeviceRequest> seen;
    // The server records every request and answers with result 1 and a buffer of the request's
    // size, all zero but its last byte 0x77, so the test can see exactly where the reply is copied
    // back.
    auto server = root_.Serve([&](const DeviceRequest& request) {
        seen.push_back(request);
        std::vector<uint8_t> reply(request.buffer.size(), 0);
        reply.back() = 0x77;
        return DeviceResponse::Reply(1, reply);
    });

    // Both buffers are filled with 0xEE so that any byte the channel writes, skips or copies back
    // stands out from what the caller put there.
    uint8_t set[kTestCommandRequestSize];
    std::fill(std::begin(set), std::end(set), uint8_t{0xEE});
    StoreLe32(set + 8, 1);  // mode
    // true sends a set, so the device's first word is CTL_SET_MARKER; false below sends a query,
    // whose first word is 0.
    ASSERT_NE(channel_.SendRequest(true, CTL_TEST_COMMAND, set, sizeof(set)), 0);

    uint8_t query[kGetStatusRequestSize];
    std::fill(std::begin(query), std::end(query), uint8_t{0xEE});
    ASSERT_NE(channel_.SendRequest(false, CTL_GET_STATUS, query, sizeof(query)), 0);

    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].code, CTL_TEST_COMMAND);
    // The device gets the caller's buffer from offset 4, four bytes shorter: the mode stored at
    // caller offset 8 arrives at device offset 4.
    ASSERT_EQ(seen[0].buffer.size(), kTestCommandRequestSize - 4);
    EXPECT_EQ(LoadLe32(seen[0].buffer.data()), CTL_SET_MARKER);
    EXPECT_EQ(LoadLe32(seen[0].buffer.data() + 4), 1u);
    EXPECT_EQ(seen[1].code, CTL_GET_STATUS);
    ASSERT_EQ(seen[1].buffer.size(), kGetStatusRequestSize - 4);
    EXPECT_EQ(LoadLe32(seen[1].buffer.data()), 0u);

    // Bytes 0 to 3 of both caller buffers still hold the 0xEE fill after the send and the reply.
    for (const uint8_t* buffer :
         {static_cast<const uint8_t*>(set), static_cast<const uint8_t*>(query)}) {
        EXPECT_EQ(LoadLe32(buffer), 0xEEEEEEEEu) << "the room at 0-3 is never touched";
    }
    EXPECT_EQ(query[kGetStatusRequestSize - 1], 0x77) << "the reply lands from offset 4";
    // Caller offset 8 is device offset 4, which the reply left zero, so the 0xEE fill there was
    // overwritten by the reply.
    EXPECT_EQ(query[8], 0);
}

// The channel closes the device whatever the outcome: the device opens for one client
// at a time, so a handle left open would make the next open fail.
TEST_F(DriverChannelSocketTest, ClosesTheDeviceOnEveryOutcome) {
    int call = 0;
    // The call counter cycles the server through an echo with result 1, a refusal, and no answer
    // at all.
    auto server = root_.Serve([&](const DeviceRequest& request) {
        switch (call++ % 3) {
            case 0:
                return DeviceResponse::Reply(1, request.buffer);
            case 1:
                return DeviceResponse::Refuse();
            default:
                return DeviceResponse{DeviceResponse::Action::kSilent, {}};
        }
    });
    // Only the echo gives 1; a refusal and silence both come back as 0.
    const int expected[] = {1, 0, 0};
    for (const int result : expected) {
        uint8_t buffer[kConfigChangedRequestSize] = {};
        EXPECT_EQ(channel_.SendRequest(true, CTL_CONFIG_CHANGED, buffer, sizeof(buffer)), result);
        // Opening the device again straight after each send only succeeds if the channel closed
        // its own handle.
        const HANDLE h = devices_.CreateFileW(kDriverDeviceName);
        EXPECT_NE(h, INVALID_HANDLE_VALUE) << "after result " << result;
        devices_.CloseHandle(h);
    }
}

TEST_F(DriverChannelSocketTest, NoDeviceSendsNothingAndLeavesTheBuffer) {
    // Nothing is served here, so the open fails; SendRequest returns 0 without writing the marker
    // or copying back, and every byte keeps its 0x33 fill.
    uint8_t buffer[kConfigSpecialRequestSize];
    std::fill(std::begin(buffer), std::end(buffer), uint8_t{0x33});
    EXPECT_EQ(channel_.SendRequest(true, CTL_CONFIG_SPECIAL, buffer, sizeof(buffer)), 0);
    for (const uint8_t b : buffer) EXPECT_EQ(b, 0x33);
}

}  // namespace
}  // namespace ktp
