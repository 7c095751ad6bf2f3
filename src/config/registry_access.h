#pragma once
// 32-bit and string values of the driver's configuration, by key path (relative to
// HKEY_LOCAL_MACHINE) or by ConfigIndex. Each call opens the key, does one query or one
// set and closes it again; none creates a key.
//
// Results: 0 success, 1 failure. Outputs are written only on success, so callers fill
// defaults first and overlay what was read.
#include <cstdint>
#include <string_view>

namespace ktp {

class Registry;

// Room of a narrow string read from the registry: 239 characters and the terminator.
constexpr uint32_t kRegStringSize = 240;
// The same text stored as UTF-16 with its terminator.
constexpr uint32_t kRegStringBytes = 480;

// Any stored value of at most 4 bytes is accepted whatever its type; its bytes fill the
// word from the low end and the bytes it does not supply read as 0xFF.
int ReadRegDword(Registry& registry, std::u16string_view keyPath, std::u16string_view valueName,
                 uint32_t* out);
int WriteRegDword(Registry& registry, std::u16string_view keyPath, std::u16string_view valueName,
                  uint32_t value);

// out: kRegStringSize bytes; receives the text narrow and zero-terminated. A stored text
// without a terminator is taken up to the end of its bytes; one that needs more than
// 239 characters is refused.
int ReadRegString(Registry& registry, std::u16string_view keyPath, std::u16string_view valueName,
                  char* out);
// text: zero-terminated, at most 239 characters (a longer one is refused and nothing is
// written), or null for the empty string.
int WriteRegString(Registry& registry, std::u16string_view keyPath, std::u16string_view valueName,
                   const char* text);

// The same by ConfigIndex (key named by ConfigKeyPath).
int ReadConfigDword(Registry& registry, int32_t index, std::u16string_view valueName,
                    uint32_t* out);
int WriteConfigDword(Registry& registry, int32_t index, std::u16string_view valueName,
                     uint32_t value);
int ReadConfigString(Registry& registry, int32_t index, std::u16string_view valueName, char* out);
int WriteConfigString(Registry& registry, int32_t index, std::u16string_view valueName,
                      const char* text);

}  // namespace ktp
