/*
 * Writes a pcapng capture. The constructor writes the section header and one interface description
 * for radiotap frames, then Add appends one enhanced packet block per frame. Every block goes
 * through WriteBlock, which frames the body and keeps bytes_ as the file's size so far, and Add
 * checks frames_ and bytes_ against the limits before writing. The stream is flushed after each
 * block and ok_ follows its state, so once a write fails Add refuses everything.
 */
#include "cardsim/pcapng_writer.h"

#include <algorithm>

namespace ktp::cardsim {
namespace {

constexpr uint32_t kSectionHeader = 0x0A0D0D0A;
constexpr uint32_t kInterfaceDescription = 1;
constexpr uint32_t kEnhancedPacket = 6;
constexpr uint16_t kLinkTypeRadiotap = 127;
constexpr uint32_t kSnapLength = 65535;

// Little-endian, low byte first, as the byte-order magic tells readers.
void Put16(std::string* out, uint16_t v) {
    out->push_back(static_cast<char>(v & 0xFF));
    out->push_back(static_cast<char>(v >> 8));
}
void Put32(std::string* out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out->push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

}  // namespace

PcapngWriter::PcapngWriter(const std::filesystem::path& path, Limits limits)
    : out_(path, std::ios::binary | std::ios::trunc), limits_(limits) {
    std::string section;
    Put32(&section, 0x1A2B3C4D);  // byte-order magic
    Put16(&section, 1);
    Put16(&section, 0);
    Put32(&section, 0xFFFFFFFF);  // section length not given
    Put32(&section, 0xFFFFFFFF);
    WriteBlock(kSectionHeader, section);
    std::string interface;
    Put16(&interface, kLinkTypeRadiotap);
    Put16(&interface, 0);
    Put32(&interface, kSnapLength);
    WriteBlock(kInterfaceDescription, interface);  // time in microseconds: the default
    out_.flush();
    ok_ = static_cast<bool>(out_);
}

void PcapngWriter::WriteBlock(uint32_t type, const std::string& body) {
    // Type, length, body, then the length again: 12 bytes around the body. The interface body is 8
    // bytes, so its block is 20. Bodies must already be a multiple of 4.
    const uint32_t total = static_cast<uint32_t>(12 + body.size());
    std::string block;
    Put32(&block, type);
    Put32(&block, total);
    block += body;
    Put32(&block, total);
    out_.write(block.data(), static_cast<std::streamsize>(block.size()));
    bytes_ += block.size();
}

bool PcapngWriter::Add(std::span<const uint8_t> packet,
                       std::chrono::system_clock::time_point when) {
    if (!ok_) return false;
    const size_t captured = std::min<size_t>(packet.size(), kSnapLength);
    const size_t padded = (captured + 3) / 4 * 4;
    // The block would be 32 + padded bytes: 20 of packet header and 12 of framing. A 61-byte frame
    // pads to 64 and takes 96. A frame refused for size leaves ok_ set, so a later, smaller frame
    // may still fit.
    if (frames_ >= limits_.frames || bytes_ + 32 + padded > limits_.bytes) return false;
    const uint64_t micros = static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(when.time_since_epoch()).count());
    std::string body;
    Put32(&body, 0);  // the interface
    Put32(&body, static_cast<uint32_t>(micros >> 32));
    Put32(&body, static_cast<uint32_t>(micros & 0xFFFFFFFF));
    Put32(&body, static_cast<uint32_t>(captured));
    Put32(&body, static_cast<uint32_t>(packet.size()));
    body.append(reinterpret_cast<const char*>(packet.data()), captured);
    body.append(padded - captured, '\0');
    WriteBlock(kEnhancedPacket, body);
    out_.flush();
    ok_ = static_cast<bool>(out_);
    if (ok_) ++frames_;
    return ok_;
}

}  // namespace ktp::cardsim
