// The capture file's blocks, byte for byte where a reader depends on them, and its bounds.
#include "cardsim/pcapng_writer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "support/temp_dir.h"

namespace ktp::cardsim {
namespace {

// Reads a little-endian 32-bit value at offset at; the top byte is cast to uint32_t so shifting it
// by 24 cannot overflow int. Bytes 0A 0D 0D 0A give 0x0A0D0D0A.
uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

std::vector<uint8_t> ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(PcapngWriterTest, WritesSectionInterfaceAndPaddedPackets) {
    test::TempDir dir;
    const auto path = dir.path() / "air.pcapng";
    // Block data is padded to a multiple of 4, so these 5 bytes take 8.
    const std::vector<uint8_t> first = {1, 2, 3, 4, 5};  // padded to 8
    const std::vector<uint8_t> second = {9, 9, 9, 9};
    // 0x123456789 microseconds, which the packet block stores as high word 0x1 and low word
    // 0x23456789.
    const auto when = std::chrono::system_clock::time_point(std::chrono::microseconds(0x123456789));
    {
        PcapngWriter writer(path, {});
        ASSERT_TRUE(writer.ok());
        EXPECT_TRUE(writer.Add(first, when));
        EXPECT_TRUE(writer.Add(second, when));
        EXPECT_EQ(writer.frames(), 2u);
    }
    // The writer's scope has ended, so the file is read only after the writer is gone.
    const std::vector<uint8_t> b = ReadAll(path);
    // Section header: type, length 28, byte-order magic, version 1.0.
    ASSERT_EQ(b.size(), 28u + 20u + (32u + 8u) + (32u + 4u));
    EXPECT_EQ(Le32(b, 0), 0x0A0D0D0Au);
    EXPECT_EQ(Le32(b, 4), 28u);
    EXPECT_EQ(Le32(b, 8), 0x1A2B3C4Du);
    // The version is two 16-bit halves, major 1 and minor 0, which read together as 1.
    EXPECT_EQ(Le32(b, 12), 1u);
    // A block's total length is repeated at its end, here bytes 24 to 27.
    EXPECT_EQ(Le32(b, 24), 28u);
    // Interface: radiotap (127), snap length.
    EXPECT_EQ(Le32(b, 28), 1u);
    EXPECT_EQ(Le32(b, 32), 20u);
    EXPECT_EQ(Le32(b, 36), 127u);
    EXPECT_EQ(Le32(b, 40), 65535u);
    EXPECT_EQ(Le32(b, 44), 20u);
    // First packet: microseconds split high and low, lengths, data, padding, length again.
    const size_t p = 48;
    EXPECT_EQ(Le32(b, p), 6u);
    EXPECT_EQ(Le32(b, p + 4), 40u);
    EXPECT_EQ(Le32(b, p + 8), 0u);
    EXPECT_EQ(Le32(b, p + 12), 0x1u);
    EXPECT_EQ(Le32(b, p + 16), 0x23456789u);
    // Captured and original length are both 5; the padding is not counted.
    EXPECT_EQ(Le32(b, p + 20), 5u);
    EXPECT_EQ(Le32(b, p + 24), 5u);
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + p + 28, b.begin() + p + 36),
              (std::vector<uint8_t>{1, 2, 3, 4, 5, 0, 0, 0}));
    EXPECT_EQ(Le32(b, p + 36), 40u);
    // The second packet block starts at p + 40; its length is 32 + 4.
    EXPECT_EQ(Le32(b, p + 40 + 4), 36u);
}

TEST(PcapngWriterTest, StopsAtItsLimits) {
    test::TempDir dir;
    const std::vector<uint8_t> packet(100, 0xAB);
    const auto now = std::chrono::system_clock::now();
    const struct {
        PcapngWriter::Limits limits;
        uint64_t written;
    } cases[] = {
        {{3, 1 << 20}, 3},
        // 48 bytes of headers, then 132 a packet: two fit in 400, a third would not
        {{100, 400}, 2},
        {{0, 1 << 20}, 0},
    };
    for (const auto& c : cases) {
        const auto path = dir.path() / "bounded.pcapng";
        PcapngWriter writer(path, c.limits);
        for (int i = 0; i < 5; ++i) writer.Add(packet, now);
        EXPECT_EQ(writer.frames(), c.written);
        // Once a limit is reached every further Add returns false.
        EXPECT_EQ(writer.Add(packet, now), false);
        // The file never passes the byte limit, and bytes() tracks the file's real size.
        EXPECT_LE(std::filesystem::file_size(path), c.limits.bytes);
        EXPECT_EQ(std::filesystem::file_size(path), writer.bytes());
    }
}

TEST(PcapngWriterTest, ACaptureThatCannotBeMadeSaysSo) {
    test::TempDir dir;
    // The parent folder does not exist, so the file cannot be made: ok() is false and Add refuses.
    PcapngWriter writer(dir.path() / "no-such-folder" / "air.pcapng", {});
    EXPECT_FALSE(writer.ok());
    EXPECT_FALSE(writer.Add(std::vector<uint8_t>(10), std::chrono::system_clock::now()));
}

}  // namespace
}  // namespace ktp::cardsim
