#pragma once
// Which configuration the supplicant runs: an index into the Configs tree and its name.
#include <cstddef>
#include <cstdint>

namespace ktp {

struct Platform;

constexpr size_t kActiveConfigNameSize = 33;  // 32 characters and NUL

// index and name (kActiveConfigNameSize bytes) are optional. Without a stored ActiveConfig,
// or with 0, the active configuration is ThirdPartyConfig. For any other index the name is
// that key's ConfigName when it has one; otherwise name keeps what it held. A name is
// written with its terminator only: the bytes behind it keep what they held. Always 0.
int GetActiveConfig(Platform& platform, uint32_t* index, char* name);

}  // namespace ktp
