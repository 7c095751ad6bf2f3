/*
 * Reads and writes DWORD and string values under HKEY_LOCAL_MACHINE, converting strings between
 * the caller's narrow text and UTF-16LE registry data. Reads hold a Registry::ReadScope around the
 * open and the query only; the text conversion runs after it has ended. The Config variants only
 * resolve the key path from the index.
 */
#include "config/registry_access.h"

#include <cstring>

#include "base/bytes.h"
#include "config/config_index.h"
#include "config/text_conversion.h"
#include "platform/registry/registry.h"

namespace ktp {

int ReadRegDword(Registry& registry, std::u16string_view keyPath, std::u16string_view valueName,
                 uint32_t* out) {
    if (out == nullptr) return 1;
    DWORD type = REG_DWORD;
    // Preset to 0xFF so that a shorter value keeps its missing high bytes at 0xFF: a 2-byte value
    // 34 12 reads as 0xFFFF1234.
    uint8_t data[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    DWORD byteCount = sizeof data;
    // The open and the query in one read snapshot: one state of the hive, taken once.
    const Registry::ReadScope snapshot(registry);
    HKEY key = 0;
    // The scope object ends with the function, on every return path.
    if (registry.RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyPath, &key) != ERROR_SUCCESS) return 1;
    if (registry.RegQueryValueExW(key, valueName, &type, data, &byteCount) != ERROR_SUCCESS) {
        registry.RegCloseKey(key);
        return 1;
    }
    *out = LoadLe32(data);
    registry.RegCloseKey(key);
    return 0;
}

int WriteRegDword(Registry& registry, std::u16string_view keyPath, std::u16string_view valueName,
                  uint32_t value) {
    HKEY key = 0;
    if (registry.RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyPath, &key) != ERROR_SUCCESS) return 1;
    uint8_t data[4];
    StoreLe32(data, value);
    const LONG set = registry.RegSetValueExW(key, valueName, REG_DWORD, data, sizeof data);
    registry.RegCloseKey(key);
    return set != ERROR_SUCCESS ? 1 : 0;
}

int ReadRegString(Registry& registry, std::u16string_view keyPath, std::u16string_view valueName,
                  char* out) {
    if (out == nullptr) return 1;
    DWORD type = REG_SZ;
    DWORD byteCount = kRegStringBytes;
    uint8_t data[kRegStringBytes];
    {
        const Registry::ReadScope snapshot(registry);
        HKEY key = 0;
        if (registry.RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyPath, &key) != ERROR_SUCCESS) return 1;
        if (registry.RegQueryValueExW(key, valueName, &type, data, &byteCount) != ERROR_SUCCESS) {
            registry.RegCloseKey(key);
            return 1;
        }
        registry.RegCloseKey(key);
    }
    // The text ends at its terminator or, lacking one, with the bytes returned (an odd
    // last byte is half a unit and no text). 480 bytes without a terminator would need a
    // 241st byte for ours: refused rather than cut.
    char16_t wide[kRegStringBytes / 2];
    // An odd byte count drops its last byte: 7 bytes give 3 units.
    const size_t units = byteCount / 2;
    LoadUtf16Le(data, units, wide);
    char narrow[kRegStringSize];
    // NarrowText fails once a 240th non-zero unit would be written, since at i = 239 the last byte
    // is needed for the terminator; that fails the whole read and leaves out as it was.
    if (!NarrowText(wide, units, narrow, sizeof narrow)) return 1;
    // Only the text and its terminator are copied, so bytes of out past them keep their old
    // contents.
    std::memcpy(out, narrow, std::strlen(narrow) + 1);
    return 0;
}

int WriteRegString(Registry& registry, std::u16string_view keyPath, std::u16string_view valueName,
                   const char* text) {
    char16_t wide[kRegStringBytes / 2] = {0};
    // With a null text the zeroed buffer gives one terminator unit: an empty REG_SZ of 2 bytes.
    DWORD byteCount = 2;
    if (text != nullptr) {
        // A longer text is refused: cutting it would store a different value silently.
        const size_t length = strnlen(text, kRegStringSize);
        // strnlen returns 240 only when no terminator lies in the first 240 bytes; 239 characters
        // give 480 bytes with the terminator.
        if (length >= kRegStringSize) return 1;
        byteCount = static_cast<DWORD>((length + 1) * 2);
        WidenText(text, length, wide, kRegStringBytes / 2);
    }
    HKEY key = 0;
    // The key is opened only after the text is accepted, so a refused text touches nothing.
    if (registry.RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyPath, &key) != ERROR_SUCCESS) return 1;
    uint8_t data[kRegStringBytes];
    StoreUtf16Le(wide, byteCount / 2, data);
    const LONG set = registry.RegSetValueExW(key, valueName, REG_SZ, data, byteCount);
    registry.RegCloseKey(key);
    return set != ERROR_SUCCESS ? 1 : 0;
}

int ReadConfigDword(Registry& registry, int32_t index, std::u16string_view valueName,
                    uint32_t* out) {
    return ReadRegDword(registry, ConfigKeyPath(index), valueName, out);
}

int WriteConfigDword(Registry& registry, int32_t index, std::u16string_view valueName,
                     uint32_t value) {
    return WriteRegDword(registry, ConfigKeyPath(index), valueName, value);
}

int ReadConfigString(Registry& registry, int32_t index, std::u16string_view valueName, char* out) {
    return ReadRegString(registry, ConfigKeyPath(index), valueName, out);
}

int WriteConfigString(Registry& registry, int32_t index, std::u16string_view valueName,
                      const char* text) {
    return WriteRegString(registry, ConfigKeyPath(index), valueName, text);
}

}  // namespace ktp
