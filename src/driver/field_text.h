#pragma once
// Narrow, NUL-terminated text inside fixed-size record fields.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace ktp {

// Copies text into a field of fieldSize bytes: at most fieldSize - 1 characters, then zeros
// to the end of the field, so a long stored string is cut rather than overrunning its
// neighbour and no stale bytes of an earlier value survive behind the terminator.
// Record fields are bytes, text buffers are chars.
template <typename Byte>
requires(sizeof(Byte) == 1) void CopyTextToField(Byte* field, size_t fieldSize, const char* text) {
    if (field == nullptr || fieldSize == 0) return;
    size_t i = 0;
    if (text != nullptr) {
        for (; i + 1 < fieldSize && text[i] != '\0'; ++i) field[i] = static_cast<Byte>(text[i]);
    }
    for (; i < fieldSize; ++i) field[i] = 0;
}

// Copies text and its terminator into a field of fieldSize bytes, at most fieldSize - 1
// characters of it, and leaves the bytes behind the terminator as they were: for fields of
// a record someone else filled, whose remaining bytes are theirs.
template <typename Byte>
requires(sizeof(Byte) == 1) void CopyTextAndTerminator(Byte* field, size_t fieldSize,
                                                       const char* text) {
    if (field == nullptr || fieldSize == 0) return;
    size_t i = 0;
    if (text != nullptr) {
        for (; i + 1 < fieldSize && text[i] != '\0'; ++i) field[i] = static_cast<Byte>(text[i]);
    }
    field[i] = 0;
}

// The text of a field up to its terminator, or the whole field when it has none.
inline std::string_view FieldText(const uint8_t* field, size_t fieldSize) {
    size_t n = 0;
    while (n < fieldSize && field[n] != 0) ++n;
    return {reinterpret_cast<const char*>(field), n};
}

}  // namespace ktp
