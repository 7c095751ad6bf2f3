#pragma once
// The supplicant's driver name, which the radio's network adapter name begins with.
#include <cstddef>

namespace ktp {

struct Platform;

constexpr size_t kSupplicantDriverNameSize = 200;  // 199 characters and NUL

// Reads "Driver" of SOFTWARE\NRX\Supplicant into name (kSupplicantDriverNameSize bytes);
// a missing or one-character value gives "NRX", so the name always has two characters.
void GetSupplicantDriverName(Platform& platform, char* name);

}  // namespace ktp
