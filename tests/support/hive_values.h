#pragma once
// Registry values as the handheld stores them, written and read back by path under
// HKEY_LOCAL_MACHINE: the tests' way into a hive, beside the calls under test.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.h"
#include "base/text.h"
#include "platform/registry/registry.h"

namespace ktp::test {

// Bytes of a UTF-16 text as the registry holds it, terminator included unless told.
inline std::vector<uint8_t> WideBytes(std::u16string_view text, bool terminated = true) {
    std::vector<uint8_t> bytes;
    for (const char16_t c : text) {
        bytes.push_back(static_cast<uint8_t>(c & 0xFF));
        bytes.push_back(static_cast<uint8_t>(c >> 8));
    }
    if (terminated) bytes.insert(bytes.end(), {0, 0});
    return bytes;
}

inline std::vector<uint8_t> DwordBytes(uint32_t value) {
    std::vector<uint8_t> bytes(4);
    StoreLe32(bytes.data(), value);
    return bytes;
}

struct StoredValue {
    DWORD type;
    std::vector<uint8_t> data;
    bool operator==(const StoredValue&) const = default;
};

inline void CreateKey(Registry& registry, std::u16string_view path) {
    HKEY key = 0;
    ASSERT_EQ(registry.RegCreateKeyExW(HKEY_LOCAL_MACHINE, path, &key), ERROR_SUCCESS)
        << ToUtf8(path);
    registry.RegCloseKey(key);
}

// Creates the key if needed.
inline void SetValue(Registry& registry, std::u16string_view path, std::u16string_view name,
                     DWORD type, const std::vector<uint8_t>& data) {
    HKEY key = 0;
    ASSERT_EQ(registry.RegCreateKeyExW(HKEY_LOCAL_MACHINE, path, &key), ERROR_SUCCESS)
        << ToUtf8(path);
    ASSERT_EQ(
        registry.RegSetValueExW(key, name, type, data.data(), static_cast<DWORD>(data.size())),
        ERROR_SUCCESS)
        << ToUtf8(name);
    registry.RegCloseKey(key);
}

inline void SetDword(Registry& registry, std::u16string_view path, std::u16string_view name,
                     uint32_t value) {
    SetValue(registry, path, name, REG_DWORD, DwordBytes(value));
}

inline void SetString(Registry& registry, std::u16string_view path, std::u16string_view name,
                      std::u16string_view text) {
    SetValue(registry, path, name, REG_SZ, WideBytes(text));
}
inline void SetString(Registry& registry, std::u16string_view path, std::u16string_view name,
                      std::string_view text) {
    SetString(registry, path, name, FromUtf8(text));
}

// On a key the test holds open: the call's own result, for tests of the call itself and
// for child processes, which cannot report a failed assertion.
inline LONG SetDwordValue(Registry& registry, HKEY key, std::u16string_view name, uint32_t value) {
    const std::vector<uint8_t> bytes = DwordBytes(value);
    return registry.RegSetValueExW(key, name, REG_DWORD, bytes.data(), 4);
}

// The value's type and bytes, or nothing when the key or the value is missing.
inline std::optional<StoredValue> GetValue(Registry& registry, std::u16string_view path,
                                           std::u16string_view name) {
    HKEY key = 0;
    if (registry.RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, &key) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    StoredValue value{0, std::vector<uint8_t>(4096)};
    DWORD size = static_cast<DWORD>(value.data.size());
    const LONG result = registry.RegQueryValueExW(key, name, &value.type, value.data.data(), &size);
    registry.RegCloseKey(key);
    if (result != ERROR_SUCCESS) return std::nullopt;
    value.data.resize(size);
    return value;
}

// The stored DWORD, or nothing when the value is missing. A value of another type or size
// fails the test: it is neither the number nor its absence.
inline std::optional<uint32_t> Dword(Registry& registry, std::u16string_view path,
                                     std::u16string_view name) {
    const std::optional<StoredValue> value = GetValue(registry, path, name);
    if (!value) return std::nullopt;
    if (value->type != REG_DWORD || value->data.size() != 4) {
        ADD_FAILURE() << ToUtf8(path) << "\\" << ToUtf8(name) << " is not a DWORD (type "
                      << value->type << ", " << value->data.size() << " bytes)";
        return std::nullopt;
    }
    return LoadLe32(value->data.data());
}

// The stored UTF-16 text without its terminators, or nothing when the value is missing.
inline std::optional<std::u16string> Text(Registry& registry, std::u16string_view path,
                                          std::u16string_view name) {
    const std::optional<StoredValue> value = GetValue(registry, path, name);
    if (!value) return std::nullopt;
    std::u16string text;
    for (size_t i = 0; i + 1 < value->data.size(); i += 2) {
        text += static_cast<char16_t>(value->data[i] | value->data[i + 1] << 8);
    }
    while (!text.empty() && text.back() == u'\0') text.pop_back();
    return text;
}

inline bool KeyExists(Registry& registry, std::u16string_view path) {
    HKEY key = 0;
    if (registry.RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, &key) != ERROR_SUCCESS) return false;
    registry.RegCloseKey(key);
    return true;
}

}  // namespace ktp::test
