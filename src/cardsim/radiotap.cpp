#include "cardsim/radiotap.h"

#include <array>

namespace ktp::cardsim {
namespace {

// Alignment and size of the default namespace's first fields, in bit order; the fields
// after the channel do not matter here since fields stand in bit order.
struct Field {
    uint8_t align;
    uint8_t size;
};
constexpr std::array<Field, 4> kFields = {{
    {8, 8},  // 0 TSFT
    {1, 1},  // 1 flags
    {1, 1},  // 2 rate
    {2, 4},  // 3 channel: frequency, flags
}};
constexpr uint32_t kExtendedBit = 1u << 31;
constexpr uint8_t kFlagFcsAtEnd = 0x10;
constexpr uint8_t kFlagBadFcs = 0x40;

uint16_t Le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t Le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

std::optional<RadiotapFrame> ParseRadiotap(std::span<const uint8_t> packet) {
    if (packet.size() < 8 || packet[0] != 0) return std::nullopt;
    const size_t length = Le16(packet.data() + 2);
    if (length < 8 || length > packet.size()) return std::nullopt;
    const uint32_t present = Le32(packet.data() + 4);
    // Further present words follow while the extension bit is set; the fields start after.
    size_t offset = 4;
    for (uint32_t word = present; (word & kExtendedBit) != 0;) {
        offset += 4;
        if (offset + 4 > length) return std::nullopt;
        word = Le32(packet.data() + offset);
    }
    offset += 4;

    RadiotapFrame frame;
    uint8_t flags = 0;
    for (size_t bit = 0; bit < kFields.size(); ++bit) {
        if ((present & (1u << bit)) == 0) continue;
        const Field field = kFields[bit];
        offset = (offset + field.align - 1) / field.align * field.align;
        if (offset + field.size > length) return std::nullopt;
        const uint8_t* at = packet.data() + offset;
        if (bit == 1) flags = at[0];
        if (bit == 2) frame.rate500kbps = at[0];
        if (bit == 3) frame.frequencyMhz = Le16(at);
        offset += field.size;
    }
    frame.fcsIncluded = (flags & kFlagFcsAtEnd) != 0;
    frame.badFcs = (flags & kFlagBadFcs) != 0;
    frame.headerLength = length;
    size_t body = packet.size() - length;
    if (frame.fcsIncluded) {
        if (body < 4) return std::nullopt;
        body -= 4;
    }
    frame.frameLength = body;
    if (body >= 2) frame.type = static_cast<uint8_t>((packet[length] >> 2) & 0x3);
    return frame;
}

}  // namespace ktp::cardsim
