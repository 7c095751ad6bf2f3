// Radiotap headers as monitor interfaces deliver them, and malformed ones.
#include "cardsim/radiotap.h"

#include <gtest/gtest.h>

#include <vector>

#include "cardsim/radio_air_counts.h"

namespace ktp::cardsim {
namespace {

// A radiotap header of the given present words and field bytes, then an 802.11 frame whose
// first byte (frame control) is fc and whose length is bodyLength.
std::vector<uint8_t> Packet(std::vector<uint32_t> present, std::vector<uint8_t> fields, uint8_t fc,
                            size_t bodyLength) {
    std::vector<uint8_t> p = {0, 0, 0, 0};
    for (uint32_t word : present) {
        for (int i = 0; i < 4; ++i) p.push_back(static_cast<uint8_t>(word >> (8 * i)));
    }
    p.insert(p.end(), fields.begin(), fields.end());
    p[2] = static_cast<uint8_t>(p.size());
    p.push_back(fc);
    p.resize(p.size() + bodyLength - 1, 0);
    return p;
}

constexpr uint32_t kFlags = 1u << 1, kRate = 1u << 2, kChannel = 1u << 3, kTsft = 1u << 0;
constexpr uint32_t kSignal = 1u << 5, kMore = 1u << 31;

TEST(RadiotapTest, ReadsRateFrequencyAndFlagsWhereverAlignmentPutsThem) {
    const struct {
        const char* name;
        std::vector<uint8_t> packet;
        std::optional<uint8_t> rate;
        std::optional<uint16_t> mhz;
        bool badFcs;
        size_t header;
        size_t frame;
        std::optional<uint8_t> type;
    } cases[] = {
        // flags 8, rate 9, channel 10..13, signal 14: as mac80211 gives a legacy frame
        {"no TSFT",
         Packet({kFlags | kRate | kChannel | kSignal}, {0x00, 12, 0x3C, 0x14, 0x40, 0x01, 0xC4},
                0x08, 100),
         12, 5180, false, 15, 100, 2},
        // TSFT at 8..15 (aligned to 8), flags 16, rate 17, channel 18..21
        {"TSFT first",
         Packet({kTsft | kFlags | kRate | kChannel},
                {1, 2, 3, 4, 5, 6, 7, 8, 0x00, 22, 0x6C, 0x09, 0xA0, 0x00}, 0x80, 60),
         22, 2412, false, 22, 60, 0},
        // a second present word: the fields start at 12, TSFT is padded to 16
        {"extended present",
         Packet({kMore | kTsft | kRate | kChannel, 0},
                {0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 2, 0, 0x71, 0x09, 0, 0}, 0x08, 40),
         2, 2417, false, 30, 40, 2},
        // flags 8 (FCS at the end, bad), rate 9, channel 10..13
        {"bad FCS", Packet({kRate | kChannel | kFlags}, {0x50, 108, 0x71, 0x16, 0, 0}, 0x88, 54),
         108, 5745, true, 14, 50, 2},
        {"no rate (HT)", Packet({kFlags | kChannel}, {0x00, 0x00, 0x3C, 0x14, 0, 0}, 0x08, 30),
         std::nullopt, 5180, false, 14, 30, 2},
    };
    for (const auto& c : cases) {
        const std::optional<RadiotapFrame> frame = ParseRadiotap(c.packet);
        ASSERT_TRUE(frame) << c.name;
        EXPECT_EQ(frame->rate500kbps, c.rate) << c.name;
        EXPECT_EQ(frame->frequencyMhz, c.mhz) << c.name;
        EXPECT_EQ(frame->badFcs, c.badFcs) << c.name;
        EXPECT_EQ(frame->headerLength, c.header) << c.name;
        EXPECT_EQ(frame->frameLength, c.frame) << c.name;
        EXPECT_EQ(frame->type, c.type) << c.name;
    }
}

TEST(RadiotapTest, RefusesMalformedHeaders) {
    std::vector<uint8_t> version1 = Packet({kRate}, {12}, 0x08, 10);
    version1[0] = 1;
    std::vector<uint8_t> tooLong = Packet({kRate}, {12}, 0x08, 10);
    tooLong[2] = 200;
    // the channel field would run past the header's length
    std::vector<uint8_t> cutField = Packet({kChannel}, {0x3C, 0x14}, 0x08, 10);
    // the present words never end within the header
    std::vector<uint8_t> endlessPresent = Packet({kMore, kMore}, {}, 0x08, 10);
    // FCS flagged, but the frame is shorter than one
    std::vector<uint8_t> noRoomForFcs = Packet({kFlags}, {0x10}, 0x08, 2);
    const std::vector<uint8_t> shortPacket = {0, 0, 8, 0};
    for (const auto& packet :
         {version1, tooLong, cutField, endlessPresent, noRoomForFcs, shortPacket}) {
        EXPECT_FALSE(ParseRadiotap(packet)) << packet.size();
    }
}

TEST(RadioAirCountsTest, CountsByRateAndFrequency) {
    RadioAirCounts counts;
    const auto add = [&](std::optional<uint8_t> rate, uint16_t mhz, uint8_t type, bool bad) {
        RadiotapFrame frame;
        frame.rate500kbps = rate;
        frame.frequencyMhz = mhz;
        frame.type = type;
        frame.badFcs = bad;
        frame.frameLength = 100;
        counts.Add(frame);
    };
    add(12, 5180, 2, false);
    add(12, 5180, 0, false);
    add(12, 5180, 2, true);
    add(22, 2412, 2, false);
    add(std::nullopt, 5180, 2, false);
    const AirSnapshot snapshot = counts.Snapshot();
    ASSERT_EQ(snapshot.size(), 3u);
    EXPECT_EQ(snapshot.at({12, 5180}), (AirFrameCount{3, 2, 300, 1}));
    EXPECT_EQ(snapshot.at({22, 2412}), (AirFrameCount{1, 1, 100, 0}));
    EXPECT_EQ(snapshot.at({0, 5180}), (AirFrameCount{1, 1, 100, 0}));
    EXPECT_EQ(Total(snapshot), (AirFrameCount{5, 4, 500, 1}));
    counts.Reset();
    EXPECT_TRUE(counts.Snapshot().empty());
}

}  // namespace
}  // namespace ktp::cardsim
