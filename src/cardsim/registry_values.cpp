#include "cardsim/registry_values.h"

#include <vector>

#include "base/bytes.h"
#include "base/text.h"
#include "platform/registry/registry.h"

namespace ktp::cardsim {
namespace {

// The raw bytes of a value of the given type; nullopt when missing or of another type.
std::optional<std::vector<uint8_t>> ReadRaw(Registry& registry, std::u16string_view keyPath,
                                            std::u16string_view valueName, DWORD wantedType) {
    Registry::Key opened(registry);
    if (opened.Open(HKEY_LOCAL_MACHINE, keyPath) != ERROR_SUCCESS) return std::nullopt;
    const HKEY key = opened.get();
    DWORD type = REG_NONE;
    std::vector<uint8_t> data(512);
    DWORD size = static_cast<DWORD>(data.size());
    LONG rc = registry.RegQueryValueExW(key, valueName, &type, data.data(), &size);
    // A value that grew between the two queries (another process wrote it) counts as
    // missing rather than half read.
    if (rc == ERROR_MORE_DATA) {
        data.resize(size);
        rc = registry.RegQueryValueExW(key, valueName, &type, data.data(), &size);
    }
    if (rc == ERROR_SUCCESS) data.resize(size);
    if (rc != ERROR_SUCCESS || type != wantedType) return std::nullopt;
    return data;
}

}  // namespace

std::optional<uint32_t> ReadDword(Registry& registry, std::u16string_view keyPath,
                                  std::u16string_view valueName) {
    const auto data = ReadRaw(registry, keyPath, valueName, REG_DWORD);
    if (!data || data->size() != 4) return std::nullopt;
    return LoadLe32(data->data());
}

std::optional<std::string> ReadText(Registry& registry, std::u16string_view keyPath,
                                    std::u16string_view valueName) {
    const auto data = ReadRaw(registry, keyPath, valueName, REG_SZ);
    if (!data) return std::nullopt;
    std::u16string text;
    for (size_t i = 0; i + 1 < data->size(); i += 2) {
        const auto unit = static_cast<char16_t>((*data)[i] | ((*data)[i + 1] << 8));
        if (unit == 0) break;
        text.push_back(unit);
    }
    return ToUtf8(text);
}

}  // namespace ktp::cardsim
