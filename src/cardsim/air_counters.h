#pragma once
// What arrives on the interface that plays the air (--air): its receive counters, as the
// kernel keeps them for the simulator's own network namespace.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ktp::cardsim {

struct AirCounters {
    uint64_t frames = 0;
    uint64_t bytes = 0;
};

// The receive counters of one interface in the text of /proc/net/dev; nothing when the
// text has no line for it.
std::optional<AirCounters> ParseReceiveCounters(std::string_view procNetDev,
                                                std::string_view interfaceName);

// Read now. /proc/net/dev follows the reader's network namespace (unlike /sys/class/net,
// which follows whoever mounted sysfs), and its counters are 64 bits wide.
std::optional<AirCounters> ReadReceiveCounters(const std::string& interfaceName,
                                               std::string* error);

}  // namespace ktp::cardsim
