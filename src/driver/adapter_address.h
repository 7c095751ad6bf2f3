#pragma once
// The IPv4 address of the radio's network adapter, found in the platform's adapter list by
// the supplicant's driver name.
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/net/adapters.h"

namespace ktp {

struct Platform;

// True when adapterName begins with driverName. Letters compare without regard to case:
// the name comes from a registry value that people type, and the registry itself ignores
// case, so "nrx" and "NRX" name the same driver.
bool AdapterNameMatches(std::string_view adapterName, std::string_view driverName);

// Dotted decimal text to four bytes, first part first. Each part is read digit by digit
// (value * 10 + character - '0', low eight bits kept) without validating the characters;
// text after the fourth part is ignored. The conversion stops at the end of the text: parts
// that a short or empty text does not supply are 0, so an adapter without an address (an
// empty text) reads as 0.0.0.0, as the handheld's adapter list reports it.
void ConvertAddressText(std::string_view text, uint8_t* out4);

// The first adapter in the platform's list whose name begins with the supplicant driver
// name: the radio's adapter. Nothing when the list has none or cannot be read.
std::optional<AdapterInfo> FindCardAdapter(Platform& platform);

// Finds the first adapter whose name begins with the supplicant driver name and writes its
// first IPv4 address into out4. 1 when an address was written, 0 otherwise (out4 untouched).
int GetAdapterIpv4(Platform& platform, uint8_t* out4);

}  // namespace ktp
