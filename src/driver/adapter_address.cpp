/*
 * Finds the radio's network adapter and reports its IPv4 address. It reads the supplicant driver
 * name, fetches the platform's full adapter list, and takes the first entry whose name begins with
 * that driver name, ignoring case. GetAdapterIpv4 then turns that adapter's dotted address text
 * into four bytes.
 */
#include "driver/adapter_address.h"

#include <cstring>
#include <vector>

#include "driver/supplicant_driver_name.h"
#include "platform/net/adapters.h"
#include "platform/platform.h"

namespace ktp {

namespace {

// Only ASCII a to z are folded; any other byte, including non-ASCII ones, compares as it is.
char AsciiUpper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace

bool AdapterNameMatches(std::string_view adapterName, std::string_view driverName) {
    // A shorter adapter name cannot hold the prefix, and this check keeps the loop below inside
    // adapterName.
    if (adapterName.size() < driverName.size()) return false;
    for (size_t i = 0; i < driverName.size(); ++i) {
        if (AsciiUpper(adapterName[i]) != AsciiUpper(driverName[i])) return false;
    }
    return true;
}

void ConvertAddressText(std::string_view text, uint8_t* out4) {
    size_t pos = 0;
    for (int part = 0; part < 4; ++part) {
        uint32_t value = 0;
        for (; pos < text.size() && text[pos] != '.'; ++pos) {
            const auto digit = static_cast<uint32_t>(static_cast<unsigned char>(text[pos]));
            value = value * 10u + (digit - uint32_t{'0'});  // wraps; only the low byte counts
        }
        // For example, "300" builds 300, and only 300 mod 256 = 44 is stored.
        out4[part] = static_cast<uint8_t>(value);
        if (pos < text.size()) ++pos;  // step over the '.'
    }
}

std::optional<AdapterInfo> FindCardAdapter(Platform& platform) {
    char driverName[kSupplicantDriverNameSize] = {};
    GetSupplicantDriverName(platform, driverName);

    // The stand-in hands back the whole list however many adapters there are, so a busy
    // machine never loses the radio's adapter to a fixed-size buffer.
    std::vector<AdapterInfo> adapters;
    if (platform.adapters.GetAdaptersInfo(&adapters) != static_cast<DWORD>(ERROR_SUCCESS)) {
        return std::nullopt;
    }
    // strnlen stops at the terminator and never reads past the name's 200-byte buffer.
    const std::string_view wanted(driverName, strnlen(driverName, sizeof driverName));
    for (const AdapterInfo& adapter : adapters) {
        // List order decides: when several adapters start with the name, the first one listed
        // wins.
        if (AdapterNameMatches(adapter.adapterName, wanted)) return adapter;
    }
    return std::nullopt;
}

int GetAdapterIpv4(Platform& platform, uint8_t* out4) {
    // A null out4 returns 0 before any registry or adapter lookup is made.
    if (out4 == nullptr) return 0;
    const std::optional<AdapterInfo> adapter = FindCardAdapter(platform);
    if (!adapter) return 0;
    ConvertAddressText(adapter->ipAddress, out4);
    return 1;
}

}  // namespace ktp
