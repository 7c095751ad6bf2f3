// The device channel as every stream device client sees it, the same on each operating
// system: a Unix socket on Linux, a message-mode named pipe on Windows.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "base/bytes.h"
#include "platform/device/channel_stream_devices.h"
#include "platform/device/device_frame.h"
#include "platform/device/device_test_server.h"
#include "platform/device/message_channel.h"
#include "support/virtual_clock.h"

namespace ktp {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::Echo;
using test::kNoHang;
using test::kTimeout;

std::vector<uint8_t> Frame(uint32_t first, uint32_t announced, size_t bodySize) {
    std::vector<uint8_t> message(8 + bodySize, 0x5A);
    StoreLe32(message.data(), first);
    StoreLe32(message.data() + 4, announced);
    return message;
}

class DeviceChannelTest : public ::testing::Test {
  protected:
    test::DeviceRoot root_;
    test::VirtualClock clock_;
    ChannelStreamDevices devices_{root_.dev(), clock_, kTimeout};
};

TEST_F(DeviceChannelTest, RequestTravelsAndReplyLandsInOutputBuffer) {
    DeviceRequest seen;
    auto server = root_.Serve([&](const DeviceRequest& request) {
        seen = request;
        std::vector<uint8_t> reply = request.buffer;
        for (uint8_t& b : reply) b = static_cast<uint8_t>(b + 1);
        return DeviceResponse::Reply(1, reply);
    });
    const HANDLE h = devices_.CreateFileW(u"SSI1:");
    ASSERT_NE(h, INVALID_HANDLE_VALUE);

    uint8_t buffer[6] = {10, 20, 30, 40, 50, 60};
    DWORD returned = 99;
    ASSERT_EQ(devices_.DeviceIoControl(h, 0xFFFEDA44u, nullptr, 0, buffer, 6, &returned), TRUE);
    EXPECT_EQ(seen.code, 0xFFFEDA44u);
    EXPECT_EQ(seen.buffer, (std::vector<uint8_t>{10, 20, 30, 40, 50, 60}));
    EXPECT_EQ(returned, 6u);
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 6),
              (std::vector<uint8_t>{11, 21, 31, 41, 51, 61}));

    // With a separate input buffer, that is what travels; the reply still lands in out.
    const uint8_t in[2] = {7, 8};
    uint8_t out[4] = {0, 0, 0, 0};
    ASSERT_EQ(devices_.DeviceIoControl(h, 5, in, 2, out, 4, &returned), TRUE);
    EXPECT_EQ(seen.buffer, (std::vector<uint8_t>{7, 8}));
    EXPECT_EQ(returned, 2u);
    EXPECT_EQ(out[0], 8);
    EXPECT_EQ(out[2], 0);
    EXPECT_EQ(devices_.CloseHandle(h), TRUE);
}

TEST_F(DeviceChannelTest, RefusedRequestFailsAndLeavesBufferAlone) {
    auto server = root_.Serve([](const DeviceRequest&) {
        const uint8_t junk[4] = {1, 2, 3, 4};
        return DeviceResponse::Reply(0, junk);  // failure, even with bytes attached
    });
    const HANDLE h = devices_.CreateFileW(u"SSI1:");
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    uint8_t buffer[4] = {9, 9, 9, 9};
    DWORD returned = 99;
    EXPECT_EQ(devices_.DeviceIoControl(h, 1, nullptr, 0, buffer, 4, &returned), FALSE);
    EXPECT_EQ(returned, 0u);
    EXPECT_EQ(buffer[0], 9);
    devices_.CloseHandle(h);
}

TEST_F(DeviceChannelTest, OpenFailsWhenNobodyServes) {
    EXPECT_EQ(devices_.CreateFileW(u"SSI1:"), INVALID_HANDLE_VALUE);
    auto server = root_.Serve(Echo);
    server->Stop();
    EXPECT_EQ(devices_.CreateFileW(u"SSI1:"), INVALID_HANDLE_VALUE) << "after the server stopped";
    EXPECT_TRUE(clock_.Sleeps().empty()) << "a device that is not there is not waited for";
}

TEST_F(DeviceChannelTest, OnlyPlainDeviceNamesOpen) {
    auto server = root_.Serve(Echo);
    // A socket a path-like name would reach, were it not refused.
    std::filesystem::create_directories(root_.dev() / "sub");
    DeviceServer decoy(root_.dev() / "sub" / "SSI1", Echo);
    std::string error;
    ASSERT_TRUE(decoy.Start(&error)) << error;

    const std::u16string names[] = {u"SSI1",      u"",
                                    u":",         u"SSI1::",
                                    u"sub/SSI1:", u"../dev/SSI1:",
                                    u"S I1:",     std::u16string(u"SS\0I1:", 6)};
    for (const std::u16string& name : names) {
        EXPECT_EQ(devices_.CreateFileW(name), INVALID_HANDLE_VALUE)
            << std::string(name.begin(), name.end());
    }
    const HANDLE h = devices_.CreateFileW(u"SSI1:");
    EXPECT_NE(h, INVALID_HANDLE_VALUE);
    devices_.CloseHandle(h);
}

TEST_F(DeviceChannelTest, DeviceOpensForOneClientAtATime) {
    auto server = root_.Serve(Echo);
    ChannelStreamDevices otherProcess(root_.dev(), clock_, kTimeout);

    const HANDLE first = devices_.CreateFileW(u"SSI1:");
    ASSERT_NE(first, INVALID_HANDLE_VALUE);
    EXPECT_EQ(otherProcess.CreateFileW(u"SSI1:"), INVALID_HANDLE_VALUE);
    EXPECT_EQ(devices_.CreateFileW(u"SSI1:"), INVALID_HANDLE_VALUE) << "same caller, second open";

    // The refused opens did not disturb the open handle.
    uint8_t buffer[4] = {1, 2, 3, 4};
    DWORD returned = 0;
    EXPECT_EQ(devices_.DeviceIoControl(first, 1, nullptr, 0, buffer, 4, &returned), TRUE);

    ASSERT_EQ(devices_.CloseHandle(first), TRUE);
    const HANDLE next = otherProcess.CreateFileW(u"SSI1:");
    EXPECT_NE(next, INVALID_HANDLE_VALUE) << "free again after close";
    otherProcess.CloseHandle(next);
}

// Another process holding the device (a status query beside the dialog) is waited out on
// the clock for up to two seconds.
TEST_F(DeviceChannelTest, BusyDeviceIsTriedAgainForUpToTwoSeconds) {
    auto server = root_.Serve(Echo);
    constexpr uint64_t kNever = UINT64_MAX;
    struct Case {
        const char* what;
        uint64_t releaseAfterMs;
        bool opens;
    };
    for (const Case& c : {Case{"holder lets go after 1.5 s", 1500, true},
                          Case{"holder never lets go", kNever, false}}) {
        SCOPED_TRACE(c.what);
        ChannelStreamDevices holder(root_.dev(), clock_, kTimeout);
        HANDLE held = holder.CreateFileW(u"SSI1:");
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        const uint64_t start = clock_.NowMs();
        clock_.SetAfterSleep([&](uint64_t now) {
            if (held != INVALID_HANDLE_VALUE && now - start >= c.releaseAfterMs) {
                holder.CloseHandle(held);
                held = INVALID_HANDLE_VALUE;
            }
        });
        const HANDLE h = devices_.CreateFileW(u"SSI1:");
        clock_.SetAfterSleep(nullptr);
        const uint64_t waited = clock_.NowMs() - start;
        EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.opens);
        if (c.opens) {
            EXPECT_GE(waited, c.releaseAfterMs);
            EXPECT_LT(waited, 2000u);
            uint8_t buffer[4] = {1, 2, 3, 4};
            DWORD returned = 0;
            EXPECT_EQ(devices_.DeviceIoControl(h, 1, nullptr, 0, buffer, 4, &returned), TRUE);
            devices_.CloseHandle(h);
        } else {
            EXPECT_GE(waited, 2000u);
            EXPECT_LE(waited, 2000u + ChannelStreamDevices::kBusyRetryMs);
            holder.CloseHandle(held);
        }
    }
}

// Open, request and close in one go send the request right behind the open: a device that
// turns the open away (held elsewhere) never reads it, the reply counts only after the
// greeting, and a busy device is waited out as an open is.
TEST_F(DeviceChannelTest, RequestSentWithItsOpenIsServedOnlyOnceTheOpenIsGreeted) {
    std::atomic<int> served{0};
    auto server = root_.Serve([&](const DeviceRequest& request) {
        ++served;
        return Echo(request);
    });
    constexpr uint64_t kNever = UINT64_MAX;
    struct Case {
        const char* what;
        uint64_t releaseAfterMs;
        StreamDevices::OneRequest result;
    };
    for (const Case& c :
         {Case{"holder lets go after 1.5 s", 1500, StreamDevices::OneRequest::kDone},
          Case{"holder never lets go", kNever, StreamDevices::OneRequest::kNotOpened}}) {
        SCOPED_TRACE(c.what);
        served = 0;
        ChannelStreamDevices holder(root_.dev(), clock_, kTimeout);
        HANDLE held = holder.CreateFileW(u"SSI1:");
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        const uint64_t start = clock_.NowMs();
        clock_.SetAfterSleep([&](uint64_t now) {
            if (held != INVALID_HANDLE_VALUE && now - start >= c.releaseAfterMs) {
                holder.CloseHandle(held);
                held = INVALID_HANDLE_VALUE;
            }
        });
        uint8_t buffer[4] = {1, 2, 3, 4};
        DWORD returned = 0;
        EXPECT_EQ(devices_.RequestOnce(u"SSI1:", 7, nullptr, 0, buffer, 4, &returned), c.result);
        clock_.SetAfterSleep(nullptr);
        // The turned-away tries left nothing for the device to read.
        EXPECT_EQ(served, c.result == StreamDevices::OneRequest::kDone ? 1 : 0);
        EXPECT_EQ(returned, c.result == StreamDevices::OneRequest::kDone ? 4u : 0u);
        if (held != INVALID_HANDLE_VALUE) holder.CloseHandle(held);
    }
    uint8_t buffer[4] = {};
    server.reset();
    EXPECT_EQ(devices_.RequestOnce(u"SSI1:", 7, nullptr, 0, buffer, 4, nullptr),
              StreamDevices::OneRequest::kNotOpened)
        << "nobody serves";
}

TEST_F(DeviceChannelTest, UnknownHandlesFail) {
    auto server = root_.Serve(Echo);
    uint8_t buffer[4] = {};
    DWORD returned = 0;
    EXPECT_EQ(devices_.CloseHandle(0x4242), FALSE);
    EXPECT_EQ(devices_.CloseHandle(INVALID_HANDLE_VALUE), FALSE);
    EXPECT_EQ(devices_.DeviceIoControl(0x4242, 1, nullptr, 0, buffer, 4, &returned), FALSE);

    const HANDLE h = devices_.CreateFileW(u"SSI1:");
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(devices_.CloseHandle(h), TRUE);
    EXPECT_EQ(devices_.CloseHandle(h), FALSE) << "closed twice";
    EXPECT_EQ(devices_.DeviceIoControl(h, 1, nullptr, 0, buffer, 4, &returned), FALSE);
}

// Every way a device can answer badly: the request fails within the deadline, the
// caller's buffer (and the guard bytes behind it) stay exactly as they were, and the
// handle stays failed, so a late answer can never pass for the next request's reply.
TEST_F(DeviceChannelTest, MisbehavingDeviceFailsTheRequestWithoutOverrun) {
    constexpr DWORD kOutSize = 24;
    struct Case {
        const char* what;
        DeviceServer::Handler handler;
        // A request sent with its open hears nothing in time, so the open cannot be told
        // from one the device never let in.
        bool wordlessInTime = false;
    };
    const Case cases[] = {
        {"silent",
         [](const DeviceRequest&) {
             return DeviceResponse{DeviceResponse::Action::kSilent, {}};
         }},
        {"slow past the deadline",
         [](const DeviceRequest& r) {
             std::this_thread::sleep_for(kTimeout + 200ms);
             return DeviceResponse::Reply(1, r.buffer);
         },
         true},
        {"closes mid-request",
         [](const DeviceRequest&) {
             return DeviceResponse{DeviceResponse::Action::kClose, {}};
         }},
        {"short: header cut",
         [](const DeviceRequest&) {
             return DeviceResponse{DeviceResponse::Action::kSend, {1, 0, 0, 0, 24}};
         }},
        {"short: fewer bytes than announced",
         [](const DeviceRequest&) {
             return DeviceResponse{DeviceResponse::Action::kSend, Frame(1, kOutSize, 10)};
         }},
        {"long: more bytes than announced",
         [](const DeviceRequest&) {
             return DeviceResponse{DeviceResponse::Action::kSend, Frame(1, 4, 20)};
         }},
        {"oversized: returns more than the caller's room",
         [](const DeviceRequest&) {
             return DeviceResponse{DeviceResponse::Action::kSend,
                                   Frame(1, kOutSize + 8, kOutSize + 8)};
         }},
        {"oversized: message far past the room",
         [](const DeviceRequest&) {
             return DeviceResponse{DeviceResponse::Action::kSend, Frame(1, kOutSize, 4096)};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto server = root_.Serve(c.handler);
        const HANDLE h = devices_.CreateFileW(u"SSI1:");
        ASSERT_NE(h, INVALID_HANDLE_VALUE);

        std::vector<uint8_t> memory(kOutSize + 32, 0xEE);
        std::fill_n(memory.begin(), kOutSize, uint8_t{0x11});
        const std::vector<uint8_t> before = memory;
        DWORD returned = 77;
        const auto start = Clock::now();
        EXPECT_EQ(devices_.DeviceIoControl(h, 1, nullptr, 0, memory.data(), kOutSize, &returned),
                  FALSE);
        EXPECT_LT(Clock::now() - start, kNoHang);
        EXPECT_EQ(returned, 0u);
        EXPECT_EQ(memory, before);

        EXPECT_EQ(devices_.DeviceIoControl(h, 1, nullptr, 0, memory.data(), kOutSize, &returned),
                  FALSE)
            << "the handle stays failed";
        EXPECT_EQ(memory, before);
        EXPECT_EQ(devices_.CloseHandle(h), TRUE);

        // Sent with its open, the request fails the same way, after the open: the device
        // let it in and took it.
        EXPECT_EQ(devices_.RequestOnce(u"SSI1:", 1, nullptr, 0, memory.data(), kOutSize, &returned),
                  c.wordlessInTime ? StreamDevices::OneRequest::kNotOpened
                                   : StreamDevices::OneRequest::kFailed);
        EXPECT_EQ(memory, before);
    }
}

// A device greets an open before it speaks; an open whose request came with it gets the
// reply as its first word instead.
TEST_F(DeviceChannelTest, ARequestThatCameWithItsOpenIsAnsweredInPlaceOfTheGreeting) {
    std::atomic<bool> holding{false};
    std::atomic<bool> release{false};
    auto server = root_.Serve([&](const DeviceRequest& request) {
        if (request.code == 1) {  // keeps the device busy until released
            holding = true;
            for (int i = 0; i < 5000 && !release; ++i) std::this_thread::sleep_for(1ms);
        }
        return Echo(request);
    });
    const auto deadline = [] { return Clock::now() + kTimeout; };

    std::unique_ptr<MessageChannel> first =
        ConnectMessageChannel(root_.ssi1(), deadline(), nullptr);
    ASSERT_TRUE(first);
    std::vector<uint8_t> word;
    ASSERT_TRUE(first->Receive(kDeviceFrameHeader + 4, deadline(), &word));
    EXPECT_EQ(word, std::vector<uint8_t>{kDeviceGreeting}) << "an open that has not spoken";
    ASSERT_TRUE(first->Send(EncodeDeviceRequest(1, {}), deadline()));
    for (int i = 0; i < 5000 && !holding; ++i) std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(holding);

    // Queued while the device serves the first open, so it is there when the device lets
    // this open in.
    std::unique_ptr<MessageChannel> second =
        ConnectMessageChannel(root_.ssi1(), deadline(), nullptr);
    ASSERT_TRUE(second);
    const std::vector<uint8_t> payload = {1, 2, 3, 4};
    ASSERT_TRUE(second->Send(EncodeDeviceRequest(7, payload), deadline()));
    first.reset();
    release = true;

    ASSERT_TRUE(second->Receive(kDeviceFrameHeader + 4, Clock::now() + kNoHang, &word));
    DeviceReply reply;
    ASSERT_TRUE(DecodeDeviceReply(word, 4, &reply)) << "first word of " << word.size() << " bytes";
    EXPECT_EQ(reply.result, 1u);
    EXPECT_EQ(reply.buffer, payload);
}

// A client that holds the device and says nothing is dropped after the idle time-out, so
// an open waiting behind it gets the device; one that keeps talking keeps it.
TEST(DeviceServerTest, ClientSilentForTheIdleTimeOutIsDropped) {
    test::DeviceRoot root;
    DeviceServer server(root.ssi1(), Echo, 500ms);
    std::string error;
    ASSERT_TRUE(server.Start(&error)) << error;
    SystemClock clock;
    ChannelStreamDevices holder(root.dev(), clock, kTimeout, 0ms);
    ChannelStreamDevices waiting(root.dev(), clock, kTimeout);  // waits up to 2 s for a busy device
    const HANDLE held = holder.CreateFileW(u"SSI1:");
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    uint8_t buffer[4] = {};
    DWORD returned = 0;
    for (int i = 0; i < 8; ++i) {  // 800 ms of requests, 100 ms apart
        std::this_thread::sleep_for(100ms);
        EXPECT_EQ(holder.DeviceIoControl(held, 1, nullptr, 0, buffer, 4, &returned), TRUE) << i;
    }
    EXPECT_EQ(holder.CreateFileW(u"SSI1:"), INVALID_HANDLE_VALUE) << "still held";

    const HANDLE next = waiting.CreateFileW(u"SSI1:");  // the holder is silent from here on
    EXPECT_NE(next, INVALID_HANDLE_VALUE);
    EXPECT_EQ(waiting.DeviceIoControl(next, 1, nullptr, 0, buffer, 4, &returned), TRUE);
    EXPECT_EQ(holder.DeviceIoControl(held, 1, nullptr, 0, buffer, 4, &returned), FALSE)
        << "the dropped holder";
}

// A client that keeps the device busy with requests, each within the idle time-out, cannot
// keep it from the others: once an open has been turned away, its turn ends one idle
// time-out later, and the open trying again gets the device well within its two seconds.
TEST(DeviceServerTest, ClientThatKeepsTalkingLetsAWaitingOpenIn) {
    test::DeviceRoot root;
    DeviceServer server(root.ssi1(), Echo, 500ms);
    std::string error;
    ASSERT_TRUE(server.Start(&error)) << error;
    SystemClock clock;
    std::atomic<bool> stop = false;
    std::atomic<int> holderOpens = 0;
    std::thread holder([&] {
        ChannelStreamDevices devices(root.dev(), clock, kTimeout, 0ms);
        HANDLE held = INVALID_HANDLE_VALUE;
        uint8_t buffer[4] = {};
        DWORD returned = 0;
        while (!stop) {
            if (held == INVALID_HANDLE_VALUE) {
                held = devices.CreateFileW(u"SSI1:");
                if (held != INVALID_HANDLE_VALUE) ++holderOpens;
            } else if (devices.DeviceIoControl(held, 1, nullptr, 0, buffer, 4, &returned) ==
                       FALSE) {
                devices.CloseHandle(held);  // dropped: it asks again at once
                held = INVALID_HANDLE_VALUE;
                continue;
            }
            std::this_thread::sleep_for(400ms);
        }
        if (held != INVALID_HANDLE_VALUE) devices.CloseHandle(held);
    });
    while (holderOpens == 0) std::this_thread::sleep_for(10ms);

    ChannelStreamDevices waiting(root.dev(), clock, kTimeout);  // waits up to 2 s for a busy device
    for (int i = 0; i < 3; ++i) {
        const HANDLE h = waiting.CreateFileW(u"SSI1:");
        EXPECT_NE(h, INVALID_HANDLE_VALUE) << "open " << i << " took the card for missing";
        uint8_t buffer[4] = {1, 2, 3, 4};
        DWORD returned = 0;
        EXPECT_EQ(waiting.DeviceIoControl(h, 1, nullptr, 0, buffer, 4, &returned), TRUE) << i;
        waiting.CloseHandle(h);
        std::this_thread::sleep_for(600ms);  // the holder takes it again meanwhile
    }
    stop = true;
    holder.join();
    EXPECT_GE(holderOpens, 3) << "the holder had the device between the others' opens";
}

TEST(DeviceServerTest, StopDropsTheOpenClient) {
    test::DeviceRoot root;
    test::VirtualClock clock;
    ChannelStreamDevices devices(root.dev(), clock, kTimeout);
    auto server = root.Serve(Echo);
    const HANDLE h = devices.CreateFileW(u"SSI1:");
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    server->Stop();
    uint8_t buffer[4] = {};
    DWORD returned = 0;
    const auto start = Clock::now();
    EXPECT_EQ(devices.DeviceIoControl(h, 1, nullptr, 0, buffer, 4, &returned), FALSE);
    EXPECT_LT(Clock::now() - start, kNoHang);
    EXPECT_EQ(devices.CreateFileW(u"SSI1:"), INVALID_HANDLE_VALUE);
    devices.CloseHandle(h);
}

TEST(DeviceServerTest, ASecondServerOfTheSameDeviceIsRefused) {
    test::DeviceRoot root;
    std::string error;
    DeviceServer first(root.ssi1(), Echo);
    ASSERT_TRUE(first.Start(&error)) << error;
    DeviceServer second(root.ssi1(), Echo);
    EXPECT_FALSE(second.Start(&error));
    EXPECT_NE(error.find("already being served"), std::string::npos) << error;

    first.Stop();
    EXPECT_TRUE(second.Start(&error)) << "free again after Stop: " << error;
    test::VirtualClock clock;
    ChannelStreamDevices devices(root.dev(), clock, kTimeout);
    const HANDLE h = devices.CreateFileW(u"SSI1:");
    EXPECT_NE(h, INVALID_HANDLE_VALUE);
    devices.CloseHandle(h);
}

}  // namespace
}  // namespace ktp
