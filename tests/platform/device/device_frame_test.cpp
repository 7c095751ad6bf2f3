/*
 * Checks the device wire format: a message is an 8-byte little-endian header (a first 32-bit word,
 * then the body length) followed by the body. Encodings are compared byte for byte. Decoding must
 * refuse frames that are cut, padded, too big or whose length wraps, and must accept a reply that
 * exactly fills the caller's room.
 */
#include "platform/device/device_frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "base/bytes.h"

namespace ktp {
namespace {

// Builds a frame by hand so the announced length can disagree with the real body.
std::vector<uint8_t> Frame(uint32_t first, uint32_t announced, std::vector<uint8_t> body) {
    // Sized once: growing it by insert trips a false array-bounds warning of GCC 12 at -O2.
    std::vector<uint8_t> message(8 + body.size());
    StoreLe32(message.data(), first);
    StoreLe32(message.data() + 4, announced);
    std::copy(body.begin(), body.end(), message.begin() + 8);
    return message;
}

TEST(DeviceFrame, RequestAndReplyRoundTripLittleEndian) {
    const std::vector<uint8_t> data = {1, 2, 3};
    const std::vector<uint8_t> request = EncodeDeviceRequest(0xFFFEDA44u, data);
    // 0xFFFEDA44 is stored low byte first as 44 DA FE FF, then the length 3 as 3 0 0 0, then the
    // body.
    EXPECT_EQ(request, (std::vector<uint8_t>{0x44, 0xDA, 0xFE, 0xFF, 3, 0, 0, 0, 1, 2, 3}));
    DeviceRequest decoded;
    ASSERT_TRUE(DecodeDeviceRequest(request, &decoded));
    EXPECT_EQ(decoded.code, 0xFFFEDA44u);
    EXPECT_EQ(decoded.buffer, data);

    DeviceReply reply;
    ASSERT_TRUE(DecodeDeviceReply(EncodeDeviceReply(7, data), 3, &reply));
    EXPECT_EQ(reply.result, 7u);
    EXPECT_EQ(reply.buffer, data);
}

TEST(DeviceFrame, MalformedRepliesAreRejected) {
    struct Case {
        const char* what;
        std::vector<uint8_t> message;
        uint32_t capacity;
    };
    // The last case announces 0xFFFFFFF9 bytes: adding the 8-byte header in 32 bits gives 1, so a
    // size check done that way would be fooled.
    const Case cases[] = {
        {"empty", {}, 8},
        {"header cut short", {1, 0, 0, 0, 0, 0}, 8},
        {"fewer bytes than announced", Frame(1, 4, {9, 9}), 8},
        {"more bytes than announced", Frame(1, 2, {9, 9, 9, 9}), 8},
        {"more than the caller's room", Frame(1, 5, {1, 2, 3, 4, 5}), 4},
        {"announced length wraps", Frame(1, 0xFFFFFFF9u, {1}), 8},
    };
    for (const Case& c : cases) {
        DeviceReply reply;
        EXPECT_FALSE(DecodeDeviceReply(c.message, c.capacity, &reply)) << c.what;
    }
    DeviceReply reply;
    EXPECT_TRUE(DecodeDeviceReply(Frame(1, 4, {1, 2, 3, 4}), 4, &reply)) << "exactly full";
}

TEST(DeviceFrame, OversizedRequestIsRejected) {
    std::vector<uint8_t> body(kMaxDeviceBuffer + 1);
    DeviceRequest request;
    EXPECT_FALSE(DecodeDeviceRequest(Frame(1, kMaxDeviceBuffer + 1, body), &request));
    body.pop_back();
    EXPECT_TRUE(DecodeDeviceRequest(Frame(1, kMaxDeviceBuffer, body), &request));
}

}  // namespace
}  // namespace ktp
