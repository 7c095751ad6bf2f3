#pragma once
// A capture file in the pcapng format that Wireshark and tshark open: one section, one
// interface of 802.11 frames with radiotap headers, then the frames, each with its time.
// Bounded: frames past the limits are not written, so a long test leaves a small file.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>

namespace ktp::cardsim {

class PcapngWriter {
  public:
    struct Limits {
        uint64_t frames = 1000;
        uint64_t bytes = 1 << 20;  // of the file
    };
    // Creates (replaces) the file and writes its section and interface; ok() says whether
    // that worked.
    PcapngWriter(const std::filesystem::path& path, Limits limits);

    bool ok() const { return ok_; }
    // Writes one frame as captured (radiotap header first). False once the limits are
    // reached or the file cannot be written.
    bool Add(std::span<const uint8_t> packet, std::chrono::system_clock::time_point when);
    uint64_t frames() const { return frames_; }
    uint64_t bytes() const { return bytes_; }

  private:
    void WriteBlock(uint32_t type, const std::string& body);

    std::ofstream out_;
    Limits limits_;
    bool ok_ = false;
    uint64_t frames_ = 0;
    uint64_t bytes_ = 0;
};

}  // namespace ktp::cardsim
