#include "platform/net/interface_address.h"

#include <bit>
#include <charconv>

namespace ktp {
namespace {

// A dotted quad as inet_pton reads one: four decimal parts of at most 255, no sign, no
// leading zero, nothing else.
bool ParseIpv4(const std::string& text, uint32_t* hostOrder) {
    const char* at = text.data();
    const char* const end = text.data() + text.size();
    uint32_t value = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0 && (at == end || *at++ != '.')) return false;
        if (at == end || *at < '0' || *at > '9') return false;
        const char* const digits = at;
        unsigned byte = 0;
        const auto [next, rc] = std::from_chars(at, end, byte);
        if (rc != std::errc() || byte > 255 || next - digits > 3 ||
            (next - digits > 1 && *digits == '0')) {
            return false;
        }
        at = next;
        value = value << 8 | byte;
    }
    if (at != end) return false;
    *hostOrder = value;
    return true;
}

}  // namespace

std::optional<Ipv4Prefix> ParseAddressAndMask(const std::string& address, const std::string& mask) {
    Ipv4Prefix prefix;
    uint32_t maskBits = 0;
    if (!ParseIpv4(address, &prefix.address) || !ParseIpv4(mask, &maskBits)) return std::nullopt;
    if (prefix.address == 0) return std::nullopt;  // "0.0.0.0": no address configured
    // Contiguous ones from the top: the complement plus one is a power of two.
    const uint32_t hostBits = ~maskBits;
    if ((hostBits & (hostBits + 1)) != 0) return std::nullopt;
    prefix.prefixLength = 32 - std::popcount(hostBits);
    return prefix;
}

std::string FormatPrefix(const Ipv4Prefix& prefix) {
    const uint32_t a = prefix.address;
    return std::to_string(a >> 24) + "." + std::to_string((a >> 16) & 0xFF) + "." +
           std::to_string((a >> 8) & 0xFF) + "." + std::to_string(a & 0xFF) + "/" +
           std::to_string(prefix.prefixLength);
}

}  // namespace ktp
