#pragma once
// Records exchanged with the driver and the registry are packed byte blocks with
// little-endian fields at arbitrary (often odd) offsets: always go through these.
#include <cstdint>
#include <string_view>

namespace ktp {

inline uint32_t LoadLe32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

inline void StoreLe32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

inline void StoreLe16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// Appends text as UTF-16LE, the registry's text values and .reg files, to a std::string or a
// byte vector.
template <typename Bytes>
void AppendUtf16Le(Bytes* out, std::u16string_view text) {
    using Byte = typename Bytes::value_type;
    for (char16_t c : text) {
        out->push_back(static_cast<Byte>(c & 0xFF));
        out->push_back(static_cast<Byte>(c >> 8));
    }
}

inline int32_t LoadLe32Signed(const uint8_t* p) {
    return static_cast<int32_t>(LoadLe32(p));
}
inline void StoreLe32Signed(uint8_t* p, int32_t v) {
    StoreLe32(p, static_cast<uint32_t>(v));
}

}  // namespace ktp
