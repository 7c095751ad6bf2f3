#pragma once
// Records exchanged with the driver and the registry are packed byte blocks with
// little-endian fields at arbitrary (often odd) offsets: always go through these.
#include <cstdint>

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

inline int32_t LoadLe32Signed(const uint8_t* p) {
    return static_cast<int32_t>(LoadLe32(p));
}
inline void StoreLe32Signed(uint8_t* p, int32_t v) {
    StoreLe32(p, static_cast<uint32_t>(v));
}

}  // namespace ktp
