#pragma once
// Texts for the wide-character Win32 calls: UTF-16 on both sides, null-terminated there.
#include <string>
#include <string_view>

namespace ktp {

inline std::wstring ToWide(std::u16string_view text) {
    return std::wstring(text.begin(), text.end());
}

}  // namespace ktp
