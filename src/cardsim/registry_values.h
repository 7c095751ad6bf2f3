#pragma once
// How the driver reads its registry values: a REG_DWORD of exactly 4 bytes, a REG_SZ.
// Anything else counts as missing, and the driver keeps its own default.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ktp {
class Registry;
}

namespace ktp::cardsim {

// keyPath is relative to HKEY_LOCAL_MACHINE.
std::optional<uint32_t> ReadDword(Registry& registry, std::u16string_view keyPath,
                                  std::u16string_view valueName);
// The text up to its terminator, as UTF-8.
std::optional<std::string> ReadText(Registry& registry, std::u16string_view keyPath,
                                    std::u16string_view valueName);

}  // namespace ktp::cardsim
