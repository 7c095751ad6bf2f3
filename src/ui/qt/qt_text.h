#pragma once
// UI texts are UTF-16 on both sides.
#include <QString>
#include <string_view>

namespace ktp {

inline QString ToQString(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace ktp
