#pragma once
// What the hive's rows hold, as every part of the registry reads them: the root key's id and
// names folded for comparing. The tables themselves are laid out in hive_file.cpp.
#include <cstdint>
#include <string>
#include <string_view>

#include "base/text.h"

namespace ktp {

constexpr int64_t kRootKeyId = 1;  // HKEY_LOCAL_MACHINE itself

// Appends the name folded and in UTF-8, as the hive stores it for comparing: the same as
// ToUtf8(FoldCase(name)), quicker for the usual ASCII names, since every open and query
// needs it (so it is inline).
inline void AppendFolded(std::string* out, std::u16string_view name) {
    if (!IsAscii(name)) {
        *out += ToUtf8(FoldCase(name));
        return;
    }
    const size_t start = out->size();
    out->resize(start + name.size());
    char* p = out->data() + start;
    // Without a branch, so that the compiler folds several letters at a time.
    for (const char16_t c : name) {
        *p++ = static_cast<char>(c - (static_cast<char16_t>(c - u'a') < 26 ? 0x20 : 0));
    }
}

inline std::string Folded(std::u16string_view name) {
    std::string out;
    out.reserve(name.size());
    AppendFolded(&out, name);
    return out;
}

}  // namespace ktp
