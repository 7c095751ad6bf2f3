#pragma once
// The card's radio when it is a real 802.11 interface of this machine (ktp-card run
// --radio IF): the driver puts it where each test says (see radio_plan.h) under the card's
// regulatory domain, and back to normal when the test ends or the card goes. And the air
// when it is a second radio (--air IF with --radio): a monitor on the test's channel that
// counts frames by rate and frequency and keeps the first frames of each test in a pcapng
// file. Linux drives both through nl80211; elsewhere there is no radio to open.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "cardsim/driver_start_settings.h"
#include "cardsim/radio_air_counts.h"

namespace ktp::cardsim {

// The name the registry and the adapter list know the card's adapter by.
inline constexpr char kRadioAdapterName[] = "NRXQB7TX1";

struct ReceiveCounts {
    uint64_t good = 0;
    uint64_t badFcs = 0;
};

class Radio {
  public:
    virtual ~Radio() = default;
    // The adapter's name (the interface was renamed to it) and the one it had.
    virtual const std::string& name() const = 0;
    // Puts the radio where the test says (mode 0: normal operation), with the kernel's
    // regulatory domain set from the card's. False, the radio left in normal operation,
    // with the reason: a channel the domain forbids, a rate the band lacks, or what the
    // kernel or its driver refused.
    virtual bool Apply(const TestSettings& test, uint32_t regDomain, std::string* error) = 0;
    // Normal operation; the receive counts are kept until the next Apply.
    virtual void Normal() = 0;
    // What the radio does now, in words, for the journal and the status.
    virtual std::string Describe() const = 0;
    // Frames received since the receive test began (zero outside one).
    virtual ReceiveCounts Received() const = 0;
};

// Takes interfaceName as the card's radio and renames it adapterName (back again when the
// Radio goes). Null, with the reason, where that cannot be done: no such interface, not a
// wireless one, no nl80211, no permission (CAP_NET_ADMIN).
std::unique_ptr<Radio> OpenRadio(const std::string& interfaceName, const std::string& adapterName,
                                 std::string* error);

class RadioAir {
  public:
    virtual ~RadioAir() = default;
    // Tunes the monitor to the test's channel and starts counting it afresh; the first
    // frames go to a new capture file in captureDir. Mode 0: stops the capture (the counts
    // stay until the next test). False with the reason when the monitor cannot follow.
    virtual bool Follow(const TestSettings& test, const std::filesystem::path& captureDir,
                        std::string* error) = 0;
    // The frames of the current (or last) test by rate and frequency.
    virtual AirSnapshot Snapshot() const = 0;
    // The capture file of the current (or last) test, if one was made.
    virtual std::optional<std::filesystem::path> CaptureFile() const = 0;
};

std::unique_ptr<RadioAir> OpenRadioAir(const std::string& interfaceName, std::string* error);

}  // namespace ktp::cardsim
