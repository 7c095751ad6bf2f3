#include "platform/device/windows/pipe_name.h"

#include <cstdint>
#include <cwctype>

namespace ktp {
namespace {

// FNV-1a: short, stable across processes and builds.
uint64_t HashOf(const std::wstring& text) {
    uint64_t hash = 0xcbf29ce484222325ull;
    for (const wchar_t c : text) {
        // Paths on Windows are case-insensitive: C:\Root and c:\root are one root.
        const auto unit = static_cast<uint16_t>(std::towlower(static_cast<wint_t>(c)));
        hash = (hash ^ (unit & 0xFF)) * 0x100000001b3ull;
        hash = (hash ^ (unit >> 8)) * 0x100000001b3ull;
    }
    return hash;
}

}  // namespace

std::wstring DevicePipePath(const std::filesystem::path& devicePath) {
    std::error_code ignored;
    std::filesystem::path dir = std::filesystem::absolute(devicePath, ignored).parent_path();
    dir = dir.lexically_normal();
    static const wchar_t kHex[] = L"0123456789abcdef";
    uint64_t hash = HashOf(dir.wstring());
    std::wstring digits(16, L'0');
    for (size_t i = 16; i-- > 0; hash >>= 4) digits[i] = kHex[hash & 0xF];
    return L"\\\\.\\pipe\\ktp-" + digits + L"-" + devicePath.filename().wstring();
}

}  // namespace ktp
